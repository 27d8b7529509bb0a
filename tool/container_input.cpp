#include "tool/container_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

unsigned char copyBuffer[64 * 1024];

// Copies the rest of in into a new unnamed temporary file and rewinds it;
// the copy, or nullptr with errno set.
std::FILE* CopyToUnnamedFile(std::FILE* in) {
  std::FILE* copy = platform::OpenUnnamedTemporary();
  if (copy == nullptr) return nullptr;
  // The window reads unbuffered; this copy writes through stdio's buffer.
  for (;;) {
    errno = 0;
    size_t got = std::fread(copyBuffer, 1, sizeof copyBuffer, in);
    if (got > 0 && std::fwrite(copyBuffer, 1, got, copy) != got) break;
    if (got < sizeof copyBuffer) {
      if (std::ferror(in)) break;
      if (std::fflush(copy) != 0) break;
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

bool OpenContainer(DiskImage& image, const char* path) {
  bool standardInput = std::strcmp(path, "-") == 0;
  std::FILE* in =
      standardInput ? platform::OpenStandardInput() : platform::OpenForReading(path);
  if (in == nullptr) return image.OpenStream(nullptr);
  int seekable = platform::CanSeek(in);
  // The reader reads a seekable input itself, from its first byte.
  if (seekable == 1) return image.OpenStream(in);
  // Only an input that cannot seek is copied; any other failure is final.
  std::FILE* copy = seekable == 0 ? CopyToUnnamedFile(in) : nullptr;
  int error = errno;
  std::fclose(in);
  errno = error;
  return image.OpenStream(copy);
}
