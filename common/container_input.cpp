#include "common/container_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/shown_name.h"
#include "platform/platform.h"

namespace {

unsigned char copyBuffer[64 * 1024];
char leftBehind[platform::kMaxPath];  // a copy that kept its name

// Copies the rest of in into a new unnamed temporary file; the copy, or
// nullptr with errno set and *failure saying which step failed.
std::FILE* CopyToUnnamedFile(std::FILE* in, InputFailure* failure) {
  *failure = InputFailure::kCopy;
  std::FILE* copy = platform::OpenUnnamedTemporary(leftBehind, sizeof leftBehind);
  if (copy == nullptr) {
    if (leftBehind[0] != '\0') *failure = InputFailure::kRemove;
    return nullptr;
  }
  // The window reads unbuffered; this copy writes through stdio's buffer.
  for (;;) {
    errno = 0;
    size_t got = std::fread(copyBuffer, 1, sizeof copyBuffer, in);
    if (got > 0 && std::fwrite(copyBuffer, 1, got, copy) != got) break;
    if (got < sizeof copyBuffer) {
      if (std::ferror(in)) {
        *failure = InputFailure::kOpen;
        break;
      }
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

ShownName ShownInput(const char* path) {
  return ShownName(std::strcmp(path, "-") == 0 ? "standard input" : path);
}

void ReportOpenFailure(const char* program, const char* path, InputFailure failure) {
  const char* reason = platform::ErrorText(errno);
  switch (failure) {
    case InputFailure::kOpen:
      platform::PrintError("%s: cannot open %s: %s\n", program, ShownInput(path).text(), reason);
      break;
    case InputFailure::kCopy:
      platform::PrintError("%s: cannot copy %s to a temporary file in %s: %s\n", program,
                           ShownInput(path).text(), platform::TemporaryDirectory(), reason);
      break;
    case InputFailure::kRemove:
      platform::PrintError("%s: cannot remove temporary file %s: %s\n", program,
                           ShownName(leftBehind).text(),
                           reason);
      break;
  }
}

namespace {

bool OpenIn(DiskImage& image, std::FILE* stream, ContainerForm form) {
  return form == ContainerForm::kRaw ? image.OpenRawStream(stream) : image.OpenStream(stream);
}

}  // namespace

bool OpenContainer(DiskImage& image, const char* path, ContainerForm form, InputFailure* failure) {
  *failure = InputFailure::kOpen;
  bool standardInput = std::strcmp(path, "-") == 0;
  std::FILE* in =
      standardInput ? platform::OpenStandardInput() : platform::OpenForReading(path);
  if (in == nullptr) return OpenIn(image, nullptr, form);
  int seekable = platform::CanSeek(in);
  // The reader reads a seekable input itself, from its first byte.
  if (seekable == 1) return OpenIn(image, in, form);
  // Only an input that cannot seek is copied; any other failure is final.
  std::FILE* copy = seekable == 0 ? CopyToUnnamedFile(in, failure) : nullptr;
  int error = errno;
  std::fclose(in);
  errno = error;
  return OpenIn(image, copy, form);
}
