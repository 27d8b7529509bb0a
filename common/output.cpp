#include "common/output.h"

#include <cerrno>
#include <cstdarg>

#include "common/file_replacement.h"
#include "platform/platform.h"

Output::Output(std::FILE* lines, const platform::Directory* directory, bool listOnly)
    : lines_(lines), listOnly_(listOnly) {
  if (directory != nullptr) {
    directory_ = *directory;
  } else {
    platform::UseCurrentDirectory(&directory_);
  }
}

void Output::RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) {
  if (listOnly_) return;
  run_ = ReplacementRun(isOwnName);
  run_.Clean(directory_, "");
}

void Output::PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  int printed = std::vfprintf(lines_, format, args);
  va_end(args);
  // msvcrt may count a print as done that set the error flag.
  if ((printed < 0 || std::ferror(lines_)) && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = platform::StreamWriteError(errno);
  }
}

void Output::WriteFile(const char* name, const unsigned char* data, int length) {
  if (listOnly_) return;
  BytesContent content(data, static_cast<size_t>(length));
  Replaced replaced = ReplaceOutput(run_, directory_, name, content, Replacing::kOneOfMany);
  if (!replaced.Done()) {
    filesFailed_ = true;
    ReportFailure(directory_.prefix, name, replaced.error);
  }
}

void Output::FlushLines() {
  if (linesFailed_) return;
  errno = 0;
  if (std::fflush(lines_) != 0 || std::ferror(lines_)) {
    linesFailed_ = true;
    linesError_ = platform::StreamWriteError(errno);
  }
}

bool Output::Finish() {
  FlushLines();
  if (linesFailed_) ReportFailure("", "standard output", linesError_);
  return !linesFailed_ && !filesFailed_;
}

void Output::ReportFailure(const char* prefix, const char* name, int error) {
  // The lines before the failure go out first, so that both streams in one
  // file (2>&1) keep their order.
  FlushLines();
  platform::PrintError("zelvorin: cannot write %s%s: %s\n", prefix, name,
                       platform::ErrorText(error != 0 ? error : EIO));
}
