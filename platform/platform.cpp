// What the platform layer does the same way on every system.
#include <cerrno>
#include <cstdarg>

#include "platform/platform.h"
#include "platform/system_error_text.h"

namespace platform {

namespace {

// Initialized as a constant, so a translator set by another file's initializer before main is not
// overwritten.
const char* (*errorTextTranslator)(const char* text) = nullptr;

}  // namespace

void TranslateErrorTexts(const char* (*translate)(const char* text)) {
  errorTextTranslator = translate;
}

const char* ErrorText(int error) {
  const char* text = SystemErrorText(error);
  return errorTextTranslator != nullptr ? errorTextTranslator(text) : text;
}

const char* UntranslatedErrorText(int error) { return SystemErrorText(error); }

void PrintError(const char* format, ...) {
  char message[2 * kMaxPath];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) return;
  // vsnprintf returns the length the whole message needs: 9000 becomes 8191 here, the bytes kept
  // without the NUL.
  if (length >= static_cast<int>(sizeof message)) length = sizeof message - 1;
  WriteStandardError(message, static_cast<size_t>(length));
}

bool AppendStream(std::FILE* source, FileHandle file) {
  // Static, to keep 64 KiB off the stack; calls share it, so two must not run at once.
  static unsigned char chunk[64 * 1024];
  for (;;) {
    // Cleared so that an older error is not reported as this read's.
    errno = 0;
    size_t got = std::fread(chunk, 1, sizeof chunk, source);
    if (got > 0 && !WriteAll(file, chunk, got)) return false;
    // A short count means end or error; its bytes are already written by then.
    if (got < sizeof chunk) {
      if (!std::ferror(source)) return true;
      if (errno == 0) errno = EIO;
      std::clearerr(source);
      return false;
    }
  }
}

}  // namespace platform
