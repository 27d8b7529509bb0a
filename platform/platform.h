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
//
// Paths are passed through as bytes on POSIX and are UTF-8 on Windows,
// where they reach the system's wide-character calls. Failures return
// false, -1 or nullptr with errno set; a Windows error is given as the
// errno that means the same, so messages read alike on both systems.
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
// the console's code page; on POSIX they stay exactly as given.
void TakeArguments(int* argc, char*** argv);

// Puts standard input, output and error in binary mode (no CR LF on
// Windows; nothing to do on POSIX).
void UseBinaryStandardStreams();

// A reader of standard output that goes away, or a file-size limit, makes
// writes fail with an error instead of ending the process.
void ReportWriteFailuresAsErrors();

// Formats a message and writes it to standard error in one write, so that
// a console shows a multibyte message whole (platform.cpp).
void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The one write of a message.
void WriteStandardError(const char* message, size_t length);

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

// An open directory that files are created in and renamed within.
struct Directory {
  intptr_t handle;         // the POSIX descriptor; unused on Windows
  char prefix[kMaxPath];   // "" for the current directory, else "DIR/"
};

// The current directory.
void UseCurrentDirectory(Directory* directory);

// Makes path and its missing parents, as mkdir -p does, and opens it;
// false with errno set.
bool MakeDirectories(const char* path, Directory* directory);

// Opens path, an existing directory; false with errno set.
bool OpenDirectory(const char* path, Directory* directory);

// True if paths a and b name one file (one device and inode, one volume
// and file index), by whatever names; false if either is not there.
bool SameFile(const char* a, const char* b);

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
// stays in the way (EISDIR). False with errno set.
bool ReplaceName(const Directory& directory, const char* from, const char* to);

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

// Ends the writes, the hold staying: POSIX closes the descriptor written
// through (false with errno if the close reports a failed write); on
// Windows nothing is to be done. Either way the file may then be opened
// by its path for reading.
bool EndWrites(Temporary* temporary);

// Moves the temporary name over to, as ReplaceName does (a read-only file
// is replaced, a directory stays in the way with EISDIR), then lets go of
// it. False with errno set: nothing moved, the temporary still held.
bool RenameTemporary(const Directory& directory, const char* name, Temporary* temporary,
                     const char* to);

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

// The last component of path, within it: what follows its last '/' (on
// Windows, its last '/' or '\\', or a drive's "X:"); "" if path ends with
// a separator.
const char* BaseName(const char* path);

}  // namespace platform

#endif  // ZELVORIN_PLATFORM_PLATFORM_H_
