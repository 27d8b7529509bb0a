// What the platform layer does the same way on every system.
#include <cstdarg>

#include "platform/platform.h"

namespace platform {

void PrintError(const char* format, ...) {
  char message[2 * kMaxPath];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof message)) length = sizeof message - 1;
  WriteStandardError(message, static_cast<size_t>(length));
}

}  // namespace platform
