/*
 * Sends formatted lines to a stream and whole files to a directory, and lets the run go on after a
 * failure. Each failure sets a flag that is not cleared again, and Finish turns the two flags into
 * one result, so it belongs after the last PrintLine and WriteFile. File failures are reported at
 * once, line failures only in Finish.
 */
#include "common/output.h"

#include <cerrno>
#include <cstdarg>

#include "common/file_replacement.h"
#include "common/shown_name.h"
#include "common/translation.h"
#include "platform/platform.h"

DiskDirectory::DiskDirectory(const platform::Directory* directory) {
  if (directory != nullptr) {
    directory_ = *directory;
  } else {
    platform::UseCurrentDirectory(&directory_);
  }
}

int DiskDirectory::Replace(const char* name, const unsigned char* data, int length) {
  // length must not be negative: -1 would turn into the largest size_t.
  BytesContent content(data, static_cast<size_t>(length));
  Replaced replaced = ReplaceOutput(run_, directory_, name, content, Replacing::kOneOfMany);
  return replaced.Done() ? 0 : replaced.error;
}

void DiskDirectory::RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) {
  // run_ is set before Clean uses it, and later Replace calls pass the same run_ to ReplaceOutput.
  run_ = ReplacementRun(isOwnName);
  run_.Clean(directory_, "");
}

Output::Output(std::FILE* lines, OutputDirectory& directory, bool listOnly)
    : lines_(lines), directory_(directory), listOnly_(listOnly) {}

void Output::RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) {
  if (listOnly_) return;
  directory_.RemoveDeadTemporaries(isOwnName);
}

void Output::PrintLine(const char* format, ...) {
  if (lines_ == nullptr) return;
  va_list args;
  va_start(args, format);
  // Cleared so that an errno left by an earlier call is not taken for this print's.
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
  int error = directory_.Replace(name, data, length);
  if (error != 0) {
    filesFailed_ = true;
    ReportFailure(directory_.Prefix(), name, error);
  }
}

void Output::FlushLines() {
  // After a failure nothing more is flushed, so linesError_ keeps the first reason.
  if (linesFailed_ || lines_ == nullptr) return;
  errno = 0;
  if (std::fflush(lines_) != 0 || std::ferror(lines_)) {
    linesFailed_ = true;
    linesError_ = platform::StreamWriteError(errno);
  }
}

bool Output::Finish() {
  FlushLines();
  if (linesFailed_) {
    platform::PrintError(Tr("%s: cannot write standard output: %s\n"), "zelvorin",
                         platform::ErrorText(linesError_ != 0 ? linesError_ : EIO));
  }
  // Tested after FlushLines, since buffered lines may fail only there.
  return !linesFailed_ && !filesFailed_;
}

void Output::ReportFailure(const char* prefix, const char* name, int error) {
  // The lines before the failure go out first, so that both streams in one
  // file (2>&1) keep their order.
  FlushLines();
  platform::PrintError(Tr("zelvorin: cannot write %s%s: %s\n"), ShownName(prefix).text(), name,
                       platform::ErrorText(error != 0 ? error : EIO));
}
