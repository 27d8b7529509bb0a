#include "tool/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

void Output::Line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  int printed = std::vfprintf(lines_, format, args);
  va_end(args);
  if (printed < 0 && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = errno;
  }
}

void Output::File(const char* name, const unsigned char* data, int length) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    filesFailed_ = true;
    ReportFailure(name, errno);
    return;
  }
  // One write(2) for the whole file; a stdio buffer would only split it.
  std::setvbuf(file, nullptr, _IONBF, 0);
  errno = 0;
  size_t written = std::fwrite(data, 1, static_cast<size_t>(length), file);
  int writeError = errno;
  bool complete = written == static_cast<size_t>(length);
  if (std::fclose(file) != 0 && complete) {
    complete = false;
    writeError = errno;
  }
  if (!complete) {
    filesFailed_ = true;
    ReportFailure(name, writeError);
  }
}

bool Output::Finish() {
  errno = 0;
  if (std::fflush(lines_) != 0 && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = errno;
  }
  if (std::ferror(lines_) && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = EIO;
  }
  if (linesFailed_) ReportFailure("standard output", linesError_);
  return !linesFailed_ && !filesFailed_;
}

void Output::ReportFailure(const char* name, int error) {
  std::fprintf(stderr, "zelvorin: cannot write %s: %s\n", name,
               std::strerror(error != 0 ? error : EIO));
}
