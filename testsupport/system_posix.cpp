/*
 * Carries out the test helpers through direct POSIX calls. Failure is normally reported by a
 * return value; only making a scratch directory and producing a dead process ID abort, because no
 * test could go on without their result. Listing, removal, ownership and timestamps act on a
 * symbolic link itself rather than its target, so links that a test plants do not lead outside its
 * directory. The helpers for holds and program resources have nothing to act on here and return
 * their fixed "not available" values.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "testsupport/system.h"

namespace testsupport {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool OnWindows() { return false; }

std::string SystemPath(const std::string& path) { return path; }

std::string TemporaryParent() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, since parent + "/name" would otherwise land in the root
  // directory.
  return tmp != nullptr && *tmp ? tmp : "/tmp";
}

std::string MakeTemporaryDirectory(const std::string& parent) {
  // mkdtemp overwrites the six X characters in place, so after the call pattern is the path of the
  // directory made.
  std::string pattern = parent + "/zelvorin-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

void RemoveTree(const std::string& path) {
  // Listing a directory and unlinking its entries need read, write and search permission, which a
  // test may have taken away. The recursion restores them at each level before reading it.
  chmod(path.c_str(), 0700);
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat info;
      // With lstat a link to a directory is not a directory, so the link is unlinked and its
      // target is left alone.
      if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  // rmdir succeeds only on an empty directory, so this must follow the loop. Anything that could
  // not be removed stays, without a report.
  rmdir(path.c_str());
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return entries;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // A link to a regular file is not regular here, nor is an entry that disappears before lstat
    // reaches it.
    bool regular = lstat((path + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    entries.push_back({name, regular});
  }
  closedir(dir);
  return entries;
}

bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }
bool MakeReadOnly(const std::string& path) { return chmod(path.c_str(), 0444) == 0; }
bool SetMode(const std::string& path, int mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}
int ModeOf(const std::string& path) {
  struct stat info;
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}
bool SetOwner(const std::string& path, long uid) {
  // A group of -1 leaves the group as it is.
  return lchown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(-1)) == 0;
}
long UserId() { return static_cast<long>(geteuid()); }
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; }
bool MakeSocket(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path exactly as long as the array is
  // refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor does not remove the name that bind made; the socket file stays at path.
  close(fd);
  return bound;
}
bool MakeSymlink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str()) == 0;
}
bool MakeHardLink(const std::string& existing, const std::string& path) {
  return link(existing.c_str(), path.c_str()) == 0;
}

bool WriteAt(const std::string& path, int64_t offset, const void* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return false;
  bool written = pwrite(fd, data, size, offset) == static_cast<ssize_t>(size);
  // close comes first in the condition so that the descriptor is released after a failed write
  // too, and an error it reports counts as failure.
  return close(fd) == 0 && written;
}

bool SetLength(const std::string& path, int64_t length) {
  return truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

bool AppendTo(const std::string& path, const void* data, size_t size) {
  // Without O_CREAT a missing file is an error.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  bool written = write(fd, data, size) == static_cast<ssize_t>(size);
  return close(fd) == 0 && written;
}

std::vector<std::pair<std::string, std::string>> TemporaryDirectoryVariables(
    const std::string& dir) {
  return {{"TMPDIR", dir}};
}

void SetVariable(const char* name, const char* value) { setenv(name, value, 1); }

long DeadProcessId() {
  pid_t pid = fork();
  // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent, whose
  // pending output would otherwise appear twice.
  if (pid == 0) _exit(0);
  // Until it is reaped, the ended child still occupies its ID as a zombie.
  if (pid < 0 || waitpid(pid, nullptr, 0) != pid) std::abort();
  return static_cast<long>(pid);
}

long ThisProcessId() { return static_cast<long>(getpid()); }

bool SendSignal(long pid, const std::string& name, int* number) {
  const std::pair<const char*, int> kSignals[] = {
      {"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};
  for (const auto& [signalName, signalNumber] : kSignals) {
    if (name != signalName) continue;
    *number = signalNumber;
    // The number is stored even if kill then fails; an unknown name leaves it untouched.
    return kill(static_cast<pid_t>(pid), signalNumber) == 0;
  }
  return false;
}

bool SetModifiedSecondsAgo(const std::string& path, double seconds) {
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  // One count of nanoseconds avoids borrowing between the two fields: 1.5 s before 1000 s is
  // 998500000000, split below into 998 s and 500000000 ns.
  int64_t when = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec -
                 static_cast<int64_t>(seconds * 1e9);
  struct timespec times[2] = {{when / 1000000000, when % 1000000000},
                              {when / 1000000000, when % 1000000000}};
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t AllocatedBytes(const std::string& path) {
  struct stat info;
  // st_blocks counts units of 512 bytes, whatever the file system's block size: 8 blocks are 4096
  // bytes.
  return lstat(path.c_str(), &info) == 0 ? int64_t{info.st_blocks} * 512 : -1;
}

bool GiveToAnotherUser(const std::string& path) {
  return geteuid() == 0 && lchown(path.c_str(), 65534, 65534) == 0;
}

std::FILE* OpenPipeWith(const std::string& data) {
  int ends[2];
  if (pipe(ends) != 0) return nullptr;
#ifdef F_SETPIPE_SZ
  // Only a request, whose result is ignored: if the pipe stays too small, the write below comes up
  // short and the function returns nullptr.
  fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(data.size()) + 4096);
#endif
  fcntl(ends[1], F_SETFL, O_NONBLOCK);  // a pipe too small fails, never hangs
  bool written = write(ends[1], data.data(), data.size()) == static_cast<ssize_t>(data.size());
  // With the writing end closed, the reader meets end of file after the data instead of waiting
  // for more.
  close(ends[1]);
  std::FILE* file = written ? fdopen(ends[0], "rb") : nullptr;
  // Once fdopen succeeds the stream owns the descriptor, so it is closed here only on failure.
  if (file == nullptr) close(ends[0]);
  return file;
}

int OpenHandleCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

std::string FullDevice() { return access("/dev/full", W_OK) == 0 ? "/dev/full" : ""; }

intptr_t HoldOpen(const std::string&, bool) { return -1; }

void LetGo(intptr_t) {}

bool ReadProgramResources(const std::string&, ProgramResources*) { return false; }

}  // namespace testsupport
