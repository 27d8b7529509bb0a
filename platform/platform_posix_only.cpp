// The POSIX platform layer's system calls that only a real kernel has
// (posix_system.h); the web build has platform_web.cpp instead.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix_system.h"

namespace platform {

std::FILE* OpenStandardInput() {
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

bool IsStandardInput(const char* path) {
  struct stat input, named;
  return fstat(STDIN_FILENO, &input) == 0 && stat(path, &named) == 0 &&
         input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

namespace {

// Read once, when first asked for. Not function statics: their guards
// would pull in the C++ runtime, which the programs do without.
LocaleFacts processLocale;
bool processLocaleRead = false;
int standardErrorShowsUtf8 = -1;  // -1: not asked yet
int standardOutputShowsUtf8 = -1;

}  // namespace

const LocaleFacts& ProcessLocale() {
  if (!processLocaleRead) {
    processLocale = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
                     std::getenv("LANGUAGE"), nullptr};
    processLocaleRead = true;
  }
  return processLocale;
}

bool StandardErrorShowsUtf8() {
  if (standardErrorShowsUtf8 < 0)
    standardErrorShowsUtf8 =
        isatty(STDERR_FILENO) && ChooseLanguage(ProcessLocale(), nullptr, 0).utf8 ? 1 : 0;
  return standardErrorShowsUtf8 == 1;
}

bool StandardOutputShowsUtf8() {
  if (standardOutputShowsUtf8 < 0)
    standardOutputShowsUtf8 =
        isatty(STDOUT_FILENO) && ChooseLanguage(ProcessLocale(), nullptr, 0).utf8 ? 1 : 0;
  return standardOutputShowsUtf8 == 1;
}

void CatchInterrupts(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kInterrupts) sigaction(signalNumber, &action, nullptr);
}

ssize_t CopyByFileSystem(int in, off_t* inOffset, int out, off_t* outOffset, size_t length) {
  return copy_file_range(in, inOffset, out, outOffset, length, 0);
}

bool NextDataExtent(int fd, off_t at, off_t end, off_t* data, off_t* hole) {
  *data = lseek(fd, at, SEEK_DATA);
  *hole = end;
  if (*data < 0) {
    if (errno == ENXIO) return false;  // only a hole is left
    *data = at;                        // no SEEK_DATA here: all of it is data
    return true;
  }
  *hole = lseek(fd, *data, SEEK_HOLE);
  if (*hole < 0 || *hole > end) *hole = end;
  return true;
}

int FlushDescriptor(int fd) { return fsync(fd); }

namespace {

// A whole-file open-file-description lock of type on fd: 1 taken, 0 held
// by another description, -1 not to be had here (no such locks).
int LockWholeFile(int fd, short type) {
#ifdef F_OFD_SETLK
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 1;
  if (errno == EAGAIN || errno == EACCES) return 0;
#else
  (void)fd;
  (void)type;
  errno = ENOSYS;
#endif
  return -1;
}

}  // namespace

int HoldDescription(int fd) {
  // A duplicate shares the description and so its lock.
  int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int locked = held < 0 ? -1 : LockWholeFile(held, F_WRLCK);
  if (locked == 1) return held;
  int error = errno;
  if (held >= 0) close(held);
  if (locked < 0 && (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
                     error == ENOLCK)) {
    error = ENOLCK;
  } else if (locked == 0) {
    error = EBUSY;
  }
  errno = error;
  return -1;
}

int LeftoverIsHeld(FileHandle leftover) {
  int locked = LockWholeFile(static_cast<int>(leftover), F_RDLCK);
  return locked < 0 ? -1 : 1 - locked;
}

}  // namespace platform
