#include "tool/container_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

unsigned char copyBuffer[64 * 1024];

// Copies the rest of in into a new unnamed temporary file; the copy, or
// nullptr with errno set and *copyFailed true unless reading in failed.
std::FILE* CopyToUnnamedFile(std::FILE* in, bool* copyFailed) {
  *copyFailed = true;
  std::FILE* copy = platform::OpenUnnamedTemporary();
  if (copy == nullptr) return nullptr;
  // The window reads unbuffered; this copy writes through stdio's buffer.
  for (;;) {
    errno = 0;
    size_t got = std::fread(copyBuffer, 1, sizeof copyBuffer, in);
    if (got > 0 && std::fwrite(copyBuffer, 1, got, copy) != got) break;
    if (got < sizeof copyBuffer) {
      if (std::ferror(in)) {
        *copyFailed = false;
        break;
      }
      if (std::fflush(copy) != 0) break;
      *copyFailed = false;
      return copy;
    }
  }
  int error = errno != 0 ? errno : EIO;
  std::fclose(copy);
  errno = error;
  return nullptr;
}

}  // namespace

const char* ShownInputName(const char* path) {
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

void ReportOpenFailure(const char* program, const char* path, bool copyFailed) {
  const char* reason = std::strerror(errno);
  if (copyFailed) {
    platform::PrintError("%s: cannot copy %s to a temporary file in %s: %s\n", program,
                         ShownInputName(path), platform::TemporaryDirectory(), reason);
  } else {
    platform::PrintError("%s: cannot open %s: %s\n", program, ShownInputName(path), reason);
  }
}

bool OpenContainer(DiskImage& image, const char* path, bool* copyFailed) {
  *copyFailed = false;
  bool standardInput = std::strcmp(path, "-") == 0;
  std::FILE* in =
      standardInput ? platform::OpenStandardInput() : platform::OpenForReading(path);
  if (in == nullptr) return image.OpenStream(nullptr);
  int seekable = platform::CanSeek(in);
  // The reader reads a seekable input itself, from its first byte.
  if (seekable == 1) return image.OpenStream(in);
  // Only an input that cannot seek is copied; any other failure is final.
  std::FILE* copy = seekable == 0 ? CopyToUnnamedFile(in, copyFailed) : nullptr;
  int error = errno;
  std::fclose(in);
  errno = error;
  return image.OpenStream(copy);
}
