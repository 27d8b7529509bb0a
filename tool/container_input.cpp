#include "tool/container_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tool/write_all.h"

namespace {

unsigned char copyBuffer[64 * 1024];

// A new temporary file, already unlinked, open for reading and writing;
// -1 with errno set if it cannot be made.
int MakeUnnamedFile() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') tmp = "/tmp";
  char name[4096];
  if (std::snprintf(name, sizeof name, "%s/zelvorin-input-XXXXXX", tmp) >=
      static_cast<int>(sizeof name)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  int fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0) unlink(name);
  return fd;
}

// Copies everything from in to a new unnamed file; its descriptor, or -1
// with errno set.
int CopyToUnnamedFile(int in) {
  int copy = MakeUnnamedFile();
  if (copy < 0) return -1;
  for (;;) {
    ssize_t got = read(in, copyBuffer, sizeof copyBuffer);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) return copy;
    if (got < 0 || !WriteAll(copy, copyBuffer, static_cast<size_t>(got))) {
      int error = errno;
      close(copy);
      errno = error;
      return -1;
    }
  }
}

}  // namespace

const char* ShownInputName(const char* path) {
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

bool OpenContainer(DiskImage& image, const char* path) {
  bool standardInput = std::strcmp(path, "-") == 0;
  int in = standardInput ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  if (lseek(in, 0, SEEK_CUR) >= 0) {
    // The reader reads a seekable input itself, from its first byte.
    if (!standardInput) close(in);
    return image.Open(standardInput ? "/dev/stdin" : path);
  }
  // Only an input that cannot seek is copied; any other failure is final.
  int copy = errno == ESPIPE ? CopyToUnnamedFile(in) : -1;
  int error = errno;
  if (!standardInput) close(in);
  if (copy < 0) {
    errno = error;
    return false;
  }
  // Opening the descriptor's name gives the reader a file of its own.
  char copyPath[32];
  std::snprintf(copyPath, sizeof copyPath, "/proc/self/fd/%d", copy);
  bool opened = image.Open(copyPath);
  error = errno;
  close(copy);
  errno = error;
  return opened;
}
