// What the programs need of the system: files, directories, standard
// streams, interrupts and the command line. One implementation per system
// (platform_posix.cpp, platform_windows.cpp; the build picks one), so no
// other file asks which system it runs on. The POSIX one serves Linux and
// the web build alike; the calls that differ are in platform_posix_only.cpp
// and platform_web.cpp (posix_system.h).
//
// The web build (Emscripten, under Node or in a page, on its in-memory file
// system) differs so:
// - There is no standard input: OpenStandardInput gives an empty stream (a
//   read is at its end, never the browser's prompt), and IsStandardInput is
//   false for every path.
// - There are no interrupts: RemoveOnInterrupt does nothing.
// - AppendFileData copies by plain reads and writes (no copy_file_range, no
//   SEEK_DATA: the whole file is data); OpenUnnamedTemporary makes a named
//   file and unlinks it (no O_TMPFILE).
// - There are no open-file-description locks: CreateTemporary holds nothing
//   and the writer carries on; LeftoverIsHeld is -1, so a cleanup leaves
//   every temporary alone.
// - The user and every file's owner are 0.
// - There is no stable storage: FlushTemporary and FlushDirectory do
//   nothing.
//
// Paths are passed through as bytes on POSIX and are UTF-8 on Windows,
// where they reach the system's wide-character calls, "\\?\" and "\\.\"
// paths too. Failures return false, -1 or nullptr with errno set; a Windows
// error is given as the errno that means the same, so messages read alike
// on both systems, and a file that another program holds open (a sharing
// or lock violation) as EBUSY. Creating, replacing and removing a name on
// Windows tries again for about a second while another program holds the
// file (a virus scanner looking at a new file, an editor), whatever it
// shares; the cleanup of leftovers never waits. A temporary replaces its
// target by Windows 10's POSIX-semantics rename where the system has it,
// so a holder that shares the file's deletion (as virus scanners do) is
// no obstacle there.
#ifndef ZELVORIN_PLATFORM_PLATFORM_H_
#define ZELVORIN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// The longest path, with its NUL, that the layer takes.
constexpr int kMaxPath = 4096;

// On Windows, replaces the arguments by the UTF-8 form of the process's
// UTF-16 command line, so that any file name reaches the program whatever
// the console's code page, and a lone "/?" (which names no file there) by
// "--help"; on POSIX they stay exactly as given, "/?" being a path.
void TakeArguments(int* argc, char*** argv);

// Puts standard input, output and error in binary mode (no CR LF on
// Windows; nothing to do on POSIX).
void UseBinaryStandardStreams();

// A reader of standard output that goes away, or a file-size limit, makes
// writes fail with an error instead of ending the process.
void ReportWriteFailuresAsErrors();
// Only a file-size limit does: a reader that goes away still ends the
// process quietly (SIGPIPE), as it ends ls and cat.
void ReportFileSizeLimitAsError();

// Formats a message and writes it to standard error in one write, so that
// a console shows a multibyte message whole (platform.cpp).
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one write of a message. To a Windows console the message, taken as
// UTF-8, is written as UTF-16, so that it reads right whatever the
// console's code page; elsewhere its bytes go out as they are.
void WriteStandardError(const char* message, size_t length);

// True when standard output is a Windows console (asked once); always
// false on POSIX and in the web build.
bool StandardOutputIsConsole();
// Writes text, taken as UTF-8, to that console as UTF-16 after what stdout
// has buffered (flushed first), so that Japanese reads right whatever the
// console's code page. False if it is no console, or the text has no such
// form or is longer than 16 KiB: then the caller writes the bytes through
// stdout as they are.
bool WriteStandardOutputToConsole(const char* text, size_t length);

// The reason a message gives for errno value error: strerror's text, and
// on Windows "in use by another program" for EBUSY; translated where
// TranslateErrorTexts says so.
const char* ErrorText(int error);

// ErrorText's words before any translation, the same in every language:
// for a file format (zelvorin-info's JSON), not for a message.
const char* UntranslatedErrorText(int error);

// Has ErrorText give translate(text) for the system's text: the messages'
// language (common/translation.cpp sets it before main).
void TranslateErrorTexts(const char* (*translate)(const char* text));

// What the language of messages is decided from: the environment's
// variables (nullptr or "" when unset) and, on Windows, the user's UI
// language (a name such as "ja-JP") when none of LC_ALL, LC_MESSAGES and
// LANG is set and standard error is a console; nullptr otherwise.
struct LocaleFacts {
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  const char* language;  // LANGUAGE, a list such as "ja:en"
  const char* uiLanguage;
};

// The language messages are written in: the catalog of that language, and
// whether the text may be UTF-8 at all (Japanese, or zelvorin's line in its
// UTF-8 form).
struct LanguageChoice {
  int catalog;  // an index into the catalogs given; -1: English
  bool utf8;
};

// The one rule, on every system (language.cpp). The locale is the first of
// LC_ALL, LC_MESSAGES and LANG that is set; with none, the UI language if
// it is given (UTF-8, as a console shows any text), else English. "C" or
// "POSIX" with no codeset is English, and LANGUAGE is then ignored.
// Otherwise the languages wanted are LANGUAGE's, else the locale's own
// ("ja_JP.UTF-8" wants "ja_JP"): the first one that has a catalog
// ("ja_JP" takes "ja"'s) is chosen, "en" or none of them is English. Text
// may be UTF-8 only where the codeset is UTF-8 in any spelling ("UTF-8",
// "utf8", "C.UTF-8" too), and a catalog is chosen only then: "ja_JP"
// (EUC-JP in the C library) and "ja_JP.eucJP" are English. No locale need
// be installed: only the names are read.
LanguageChoice ChooseLanguage(const LocaleFacts& facts, const char* const* catalogs, int count);

// This process's facts, gathered once, at the first call: on POSIX its
// environment; on Windows the same, and the UI language
// (GetUserDefaultUILanguage) when no variable is set and standard error is
// a console; in the web build LC_ALL, LC_MESSAGES and LANGUAGE as the page
// puts them into the module's ENV, with LANG always "C.UTF-8" (the page
// takes UTF-8; the LANG that Emscripten makes up from the browser is not
// the page's choice), so that a page that says nothing gets English.
const LocaleFacts& ProcessLocale();

// True when standard error is a screen that shows UTF-8 text to a person:
// on POSIX a terminal whose locale (ChooseLanguage) may be UTF-8; on
// Windows a console (see WriteStandardError). False for a file or a pipe,
// and in the web build, where the bytes stay as they always were.
bool StandardErrorShowsUtf8();
// The same of standard output (a Windows console through
// WriteStandardOutputToConsole).
bool StandardOutputShowsUtf8();

// True when the program has a console window of its own, as one started
// from Windows Explorer (a double-click, or files dropped on it) has: the
// console serves this process alone, and standard input and error are
// that console. Always false on POSIX.
bool HasWindowOfItsOwn();

// Why a write of a stream just failed, given the errno the C library set
// (0 if none): that errno, or EIO for none; on Windows EPIPE when the
// system's last error says the pipe's reader went away, which msvcrt
// reports as EINVAL or not at all.
int StreamWriteError(int reported);

// Opens path for binary reading with 64-bit positions; nullptr with errno
// set. A directory opens on POSIX and fails at its first read; on Windows it
// fails here with EISDIR.
std::FILE* OpenForReading(const char* path);

// A stream of its own on standard input, for binary reading; closing it
// leaves standard input open.
std::FILE* OpenStandardInput();

// 1 if file can be read by seeking (a regular file or a disk), 0 if it
// cannot (a pipe, FIFO, socket or terminal), -1 with errno set on an error.
int CanSeek(std::FILE* file);

// Moves file to offset from its start; false with errno set.
bool SeekTo(std::FILE* file, int64_t offset);

// The size of the seekable file in bytes, found by seeking to its end
// (which leaves it there); -1 with errno set.
int64_t StreamSize(std::FILE* file);

// A new temporary file open for reading and writing, with no name once
// this returns (or one the system removes when the process ends, however
// it ends): O_TMPFILE in $TMPDIR (or /tmp) where the file system has it,
// else a named file unlinked at once; a delete-on-close file in the
// Windows temporary directory (TMP, TEMP). nullptr with errno set; if a
// named file was made and cannot be removed, its path is in leftBehind
// (else leftBehind is empty), for the caller to name.
std::FILE* OpenUnnamedTemporary(char* leftBehind, int size);

// The directory OpenUnnamedTemporary makes its file in, for messages.
const char* TemporaryDirectory();

// What tells one file from another: device and inode, volume and file
// index.
struct FileId {
  uint64_t volume;
  uint64_t file;
  uint64_t links;  // how many names the file has (hard links), as IdentifyFile found it
};

// An open directory that files are created in and renamed within.
struct Directory {
  intptr_t handle;         // the POSIX descriptor; unused on Windows
  char prefix[kMaxPath];   // "" for the current directory, else "DIR/"
};

// The current directory.
void UseCurrentDirectory(Directory* directory);

// Closes a directory that OpenDirectory or MakeDirectories opened (the
// current directory is left alone); afterwards it is the current one.
void CloseDirectory(Directory* directory);

// The identity of the open directory; false with errno set.
bool IdentifyDirectory(const Directory& directory, FileId* id);

// Flushes the open directory's entries to stable storage, so that a rename
// in it outlasts a power cut: POSIX fsync of the directory; on Windows and
// the web nothing (a rename there is written through, see
// RenameTemporary). False with errno set.
bool FlushDirectory(const Directory& directory);

// Makes path and its missing parents, as mkdir -p does, and opens it;
// false with errno set.
bool MakeDirectories(const char* path, Directory* directory);

// Opens path, an existing directory; false with errno set.
bool OpenDirectory(const char* path, Directory* directory);

// Whether MakeDirectories(path) could make and open path, judged without
// making anything: true if path is a directory, or if its nearest
// existing ancestor is one that the user may make entries in; false with
// errno set as MakeDirectories would fail (ENOENT for an empty path,
// ENOTDIR for a file in the way, EACCES for an ancestor not writable).
bool CouldMakeDirectories(const char* path);

// True only if path names nothing, not even a dangling link (lstat's
// ENOENT); false when it names something or cannot be looked at.
bool NamesNothing(const char* path);

// Writes into out (size bytes with its NUL) text as one word of the shell
// a user of this system pastes commands into: POSIX sh (in single quotes
// where needed, a quote as '\'') or Windows cmd (in double quotes where
// needed). False if it does not fit.
bool QuoteForShell(const char* text, char* out, int size);

// True if paths a and b name one file (one device and inode, one volume
// and file index), by whatever names; false if either is not there.
bool SameFile(const char* a, const char* b);

// The identity of the file at path (a link followed); false if there is
// none.
bool IdentifyFile(const char* path, FileId* id);

// Where path's last component starts: after its last '/' (on Windows also
// after a backslash or a drive's ':').
const char* BaseName(const char* path);

// Orders two names as the system's file names compare: by their bytes on
// POSIX; on Windows as the file system matches them, without case
// (CompareStringOrdinal). 0 if they name one file in one directory.
int CompareNames(const char* a, const char* b);

// Calls visit with each name in directory (not "." and ".."), in no
// particular order; false with errno set if it cannot be read.
bool ListNames(const Directory& directory, void (*visit)(const char* name, void* context),
               void* context);

// A file opened for writing.
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// Writes all length bytes, going on after short writes; false with errno.
bool WriteAll(FileHandle file, const unsigned char* data, size_t length);

// Closes file; false with errno set if the close reports a failed write.
bool CloseFile(FileHandle file);

// Moves from over to in directory, replacing what to names: a file, a
// read-only file, a link or a FIFO (never written through); a directory
// stays in the way (EISDIR). On Windows, where names are alike in any
// case, the name takes to's spelling ("ZD000" over "zd000"). False with
// errno set.
bool ReplaceName(const Directory& directory, const char* from, const char* to);

// For the tests of the fallback on systems that lack it: until called
// again with 0, Windows's POSIX-semantics rename (which RenameTemporary
// tries first) fails with Windows error error instead of reaching the
// system. Nothing on POSIX.
void InjectRenameError(unsigned long error);

// Removes name from directory; false with errno set.
bool RemoveName(const Directory& directory, const char* name);

// Writes all length bytes at offset, leaving the position that writes
// append at where it was; false with errno.
bool WriteAllAt(FileHandle file, int64_t offset, const unsigned char* data, size_t length);

// Appends what source gives from its position to its end, by plain reads
// (any stream: a pipe too); false with errno set, a read error included.
bool AppendStream(std::FILE* source, FileHandle file);

// Appends the whole of source from its first byte (whatever its position;
// from where it is for a stream that cannot seek) and moves file's position
// to the end; a seekable source then reads on from where it was. POSIX: only the data extents are copied, by the file system
// where it can (shared extents), so holes stay holes; Windows: a plain
// copy. False with errno set, a read error of source included.
bool AppendFileData(std::FILE* source, FileHandle file);

// The process's ID, for names of its own.
long ProcessId();

// A new file that its writer holds from its creation to its rename or
// removal, so that another process can tell it from one an ended run left.
// POSIX: the descriptor written through, and a duplicate of it that holds
// an open-file-description write lock on the whole file (none where the
// system has no such locks); Windows: one handle, shared for reading only,
// through which the file is written, renamed and removed.
struct Temporary {
  FileHandle file = kNoFile;  // for writing; kNoFile once EndWrites closed it
  intptr_t held = -1;         // POSIX: the locked duplicate, or -1; Windows: the handle
  int pending = -1;           // its slot among the files an interrupt removes
};

// Creates name in directory, new (never an existing file or link), for
// writing, takes hold of it and has an interrupt remove it from then on
// (four temporaries live at once at most; a fifth is left to the cleanup).
// False with errno set (EEXIST if the name is taken; EBUSY if another
// process holds a lock on it already); nothing is left then. A lock that
// the system or its file system lacks is no failure.
bool CreateTemporary(const Directory& directory, const char* name, Temporary* temporary);

// Flushes what was written to the temporary to stable storage (POSIX
// fsync, Windows FlushFileBuffers; nothing on the web), before EndWrites.
// False with errno set.
bool FlushTemporary(const Temporary& temporary);

// Ends the writes, the hold staying: POSIX closes the descriptor written
// through (false with errno if the close reports a failed write); on
// Windows nothing is to be done. Either way the file may then be opened
// by its path for reading.
bool EndWrites(Temporary* temporary);

// Moves the temporary name over to, as ReplaceName does (a read-only file
// is replaced, a directory stays in the way with EISDIR; on Windows the
// name takes to's spelling), then lets go of it. False with errno set:
// nothing moved, the temporary still held (on Windows, should the second
// move that respells it fail, to is gone and the temporary is held).
// writeThrough: on Windows the move is on disk when this returns, as
// MOVEFILE_WRITE_THROUGH makes it (the file is flushed through its handle
// after the move); a flush that fails then leaves the move done, true
// with its errno in *unflushed. POSIX flushes the directory instead
// (FlushDirectory); *unflushed is 0 but for that.
bool RenameTemporary(const Directory& directory, const char* name, Temporary* temporary,
                     const char* to, bool writeThrough = false, int* unflushed = nullptr);

// Removes the temporary and lets go of it; afterwards nothing of it is
// open.
void RemoveTemporary(const Directory& directory, const char* name, Temporary* temporary);

// What a cleanup may learn of a file another run may have left, opened
// without following a link, blocking on a FIFO or (on Windows) sharing it.
struct LeftoverFacts {
  bool regular;               // a regular file: not a link, FIFO, directory or reparse point
  bool ownedByUser;           // the effective user's (Windows: always true)
  int64_t secondsUnchanged;   // since its last modification, whole seconds (< 0: in the future)
};

// Opens name in directory for judging and perhaps removing it: POSIX
// O_RDONLY | O_NOFOLLOW | O_NONBLOCK; Windows with delete access and no
// sharing, so that a live writer's handle makes it fail (EBUSY), never
// waiting. kNoFile with errno set.
FileHandle OpenLeftover(const Directory& directory, const char* name);

// What the open leftover is; false with errno set.
bool DescribeLeftover(FileHandle leftover, LeftoverFacts* facts);

// 1 if a live writer holds the leftover (its lock cannot be shared), 0 if
// none does (POSIX: a read lock is now taken, until it is closed), -1 if
// the system cannot tell (no open-file-description locks).
int LeftoverIsHeld(FileHandle leftover);

// Removes name, the open leftover, and closes it: POSIX only while the name
// still gives that very file. False with errno set (closed either way).
bool RemoveLeftover(const Directory& directory, const char* name, FileHandle leftover);

// Closes an open leftover.
void CloseLeftover(FileHandle leftover);

// From now on an interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT; Ctrl+C,
// Ctrl+Break or a closed console on Windows) removes the live temporaries
// before the process ends as that interrupt ends it.
void RemoveOnInterrupt();

// What a name stands for, as a file that replaces it finds it.
enum class FileKind { kNothing, kRegular, kDirectory, kDevice, kFifo, kSocket, kOther };

struct ReplacedFile {
  FileKind kind;    // of the file the name gives, a link followed; kNothing: none, a dangling link
  bool link;        // the name is a symbolic link (Windows: a symbolic link, a junction)
  bool nullDevice;  // the file is the null device (/dev/null, NUL)
};

// What name in directory is: a link is followed to the file it gives, and
// a link that gives none (dangling, or a loop) is kNothing. On Windows,
// reparse points other than links (cloud files, deduplicated files) are
// the regular files they stand for. Never opens a device or FIFO for
// reading or writing. False with errno set if it cannot be looked at;
// nothing of that name is kNothing.
bool DescribeReplaced(const Directory& directory, const char* name, ReplacedFile* facts);

// What OpenEntry found under a name.
enum class EntryKind { kRegular, kSymbolicLink, kFifo, kDevice, kDirectory, kOther };

struct Entry {
  EntryKind kind;
  FileHandle handle;  // open for reading if kind is kRegular, else kNoFile
  int64_t size;       // of a regular file
  long owner;         // the file's owner; -1 where files have none
  // The owner is neither the user running nor the directory's owner.
  bool foreignOwner;
};

// Opens name of directory for reading as a regular file, following no
// symbolic link and never blocking (a FIFO or a device is never read), and
// judges the file that was opened, not the name. False with errno set
// (ENOENT or ENOTDIR: nothing of that name).
bool OpenEntry(const Directory& directory, const char* name, Entry* entry);

// Reads up to length bytes of file; the count (0 at its end), -1 with
// errno set.
int64_t ReadFromFile(FileHandle file, unsigned char* data, size_t length);

// True if path names the file that standard input is.
bool IsStandardInput(const char* path);


}  // namespace platform

#endif  // ZELVORIN_PLATFORM_PLATFORM_H_
