#include "common/standard_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "common/translation.h"

namespace {

int firstError = 0;  // of a print to standard output

}  // namespace

int PrintTo(std::FILE* out, const char* format, ...) {
  if (out == nullptr) return 0;
  va_list args;
  va_start(args, format);
  errno = 0;
  if (out == stdout && platform::StandardOutputIsConsole()) {
    // A Windows console takes the text as UTF-16 (platform.h).
    static char text[16 * 1024];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (length >= 0 && length < static_cast<int>(sizeof text) &&
        platform::WriteStandardOutputToConsole(text, static_cast<size_t>(length))) {
      va_end(args);
      return length;
    }
  }
  int printed = std::vfprintf(out, format, args);
  va_end(args);
  // msvcrt may count a print as done that set the error flag.
  if ((printed < 0 || std::ferror(out)) && out == stdout && firstError == 0)
    firstError = platform::StreamWriteError(errno);
  return printed;
}

bool FlushStandardOutput(const char* program) {
  errno = 0;
  int error = firstError;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && error == 0)
    error = platform::StreamWriteError(errno);
  if (error == 0) return true;
  platform::PrintError(Tr("%s: cannot write standard output: %s\n"), program,
                       platform::ErrorText(error));
  return false;
}
