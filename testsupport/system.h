// What the tests need of the system beyond the standard library, one
// implementation per system (system_posix.cpp, system_windows.cpp), so that
// the same tables of cases build and run on both. A helper for something a
// system does not have returns false, and the test skips with the reason.
#ifndef ZELVORIN_TESTSUPPORT_SYSTEM_H_
#define ZELVORIN_TESTSUPPORT_SYSTEM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// fopen with a UTF-8 path on every system.
std::FILE* OpenFile(const std::string& path, const char* mode);

// True on Windows, where some cases expect the system's own wording.
bool OnWindows();

// path as the system gives it back: with backslashes on Windows.
std::string SystemPath(const std::string& path);

// $TMPDIR (or /tmp); the system's temporary directory on Windows.
std::string TemporaryParent();
// A new directory under parent; aborts if it cannot be made.
std::string MakeTemporaryDirectory(const std::string& parent);
// Removes path and all it holds, even where a test took its permissions.
void RemoveTree(const std::string& path);

struct DirectoryEntry {
  std::string name;
  bool regular;  // a regular file (not a link, directory or FIFO)
};
// The entries of a directory other than "." and ".."; empty if it cannot
// be read.
std::vector<DirectoryEntry> ListDirectory(const std::string& path);

bool MakeDirectory(const std::string& path);
bool RemoveFile(const std::string& path);
bool MakeReadOnly(const std::string& path);
// chmod on POSIX; false on Windows.
bool SetMode(const std::string& path, int mode);
// The permission bits of path (POSIX), or -1.
int ModeOf(const std::string& path);
// Gives path to the user uid (POSIX, as root); false on Windows.
bool SetOwner(const std::string& path, long uid);
// The user the test runs as (POSIX); -1 on Windows.
long UserId();
// POSIX only: false on Windows.
bool MakeFifo(const std::string& path);
// A UNIX-domain socket bound at path, left there (false on Windows).
bool MakeSocket(const std::string& path);
bool MakeSymlink(const std::string& target, const std::string& path);
bool MakeHardLink(const std::string& existing, const std::string& path);

// Writes size bytes at offset of path, creating the file (sparse where the
// file system allows) but not truncating it; false if that fails.
bool WriteAt(const std::string& path, int64_t offset, const void* data, size_t size);
// Sets an existing file's length, cutting it or extending it by a hole.
bool SetLength(const std::string& path, int64_t length);
// Adds size bytes to the end of an existing file.
bool AppendTo(const std::string& path, const void* data, size_t size);

// The environment that makes a program put its temporary files in dir:
// TMPDIR on POSIX, TMP and TEMP on Windows.
std::vector<std::pair<std::string, std::string>> TemporaryDirectoryVariables(
    const std::string& dir);

// Sets the test process's own environment variable name to value.
void SetVariable(const char* name, const char* value);

// The ID of a process that has just ended, so that no process has it.
long DeadProcessId();
// The test's own process ID: one that runs for as long as the test does.
long ThisProcessId();

// Sends the signal named ("INT", "TERM", "HUP", "QUIT") to pid and gives
// its number; false on Windows, which has no such signals.
bool SendSignal(long pid, const std::string& name, int* number);

// Sets path's modification time (a link's own, not its target's) to
// seconds before now; false if that fails.
bool SetModifiedSecondsAgo(const std::string& path, double seconds);
// The bytes of disk path takes (POSIX st_blocks), or -1 where the system
// does not say.
int64_t AllocatedBytes(const std::string& path);
// POSIX, as root: gives path to another user (65534); false otherwise.
bool GiveToAnotherUser(const std::string& path);
// A stream that reads data from a pipe, which cannot seek; nullptr if it
// cannot be made. The pipe is made big enough for data, up to the
// system's limit (1 MiB on Linux).
std::FILE* OpenPipeWith(const std::string& data);

// How many files (POSIX: descriptors; Windows: handles) the process has
// open, or -1 where the system does not say.
int OpenHandleCount();

// A device on which every write fails for want of space ("/dev/full"), or
// "" where there is none.
std::string FullDevice();

// Holds path open as another program may (an editor, a virus scanner):
// on Windows a handle that shares reading only, so that the file can be
// neither written, replaced nor removed while it is held, or with
// shareDelete one that shares everything, as virus scanners open files,
// which the classic rename still cannot replace. -1 where the system has
// no such holds (POSIX) or path cannot be opened.
intptr_t HoldOpen(const std::string& path, bool shareDelete = false);
// Ends a hold (nothing for -1).
void LetGo(intptr_t hold);

// What a Windows program's resources say of it.
struct ProgramResources {
  std::string fileVersion;     // of the fixed part: "1.3.0.0"
  std::string productVersion;  // the text: "1.3.0"
  std::string productName;
  std::string fileDescription;
  std::string originalFilename;
  std::string manifest;  // the application manifest, as it is
};
// Reads them from the program file; false where programs have none
// (POSIX) or the program lacks its version resource.
bool ReadProgramResources(const std::string& program, ProgramResources* resources);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_SYSTEM_H_
