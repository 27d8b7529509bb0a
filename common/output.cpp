#include "common/output.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

Output::Output(std::FILE* lines, const platform::Directory* directory, bool listOnly)
    : lines_(lines), listOnly_(listOnly), pid_(platform::ProcessId()) {
  if (directory != nullptr) {
    directory_ = *directory;
  } else {
    platform::UseCurrentDirectory(&directory_);
  }
}

namespace {

struct DeadTemporaries {
  bool (*isOwnName)(const char* name);
  const platform::Directory* directory;
  long ownPid;
};

// Parses ".NAME.zelvorin-PID-N" into NAME and PID; false for any other name.
bool ParseTemporary(const char* entry, char* name, int size, long* pid) {
  if (entry[0] != '.') return false;
  const char* marker = std::strstr(entry + 1, ".zelvorin-");
  if (marker == nullptr || marker == entry + 1 || marker - entry - 1 >= size) return false;
  const char* p = marker + std::strlen(".zelvorin-");
  long value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9' && digits < 10; ++p, ++digits) value = value * 10 + (*p - '0');
  if (digits == 0 || *p++ != '-' || *p < '0' || *p > '9') return false;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p != '\0') return false;
  std::memcpy(name, entry + 1, static_cast<size_t>(marker - entry - 1));
  name[marker - entry - 1] = '\0';
  *pid = value;
  return true;
}

void RemoveIfDead(const char* entry, void* context) {
  const DeadTemporaries* dead = static_cast<const DeadTemporaries*>(context);
  char name[platform::kMaxPath];
  long pid;
  if (!ParseTemporary(entry, name, sizeof name, &pid) || !dead->isOwnName(name)) return;
  if (pid == dead->ownPid || platform::ProcessIsRunning(pid)) return;
  platform::RemoveName(*dead->directory, entry);
}

}  // namespace

void Output::RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) {
  if (listOnly_) return;
  DeadTemporaries dead = {isOwnName, &directory_, pid_};
  platform::ListNames(directory_, RemoveIfDead, &dead);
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
  if (!Replace(name, data, length)) {
    filesFailed_ = true;
    ReportFailure(directory_.prefix, name, errno);
  }
}

bool Output::Replace(const char* name, const unsigned char* data, int length) {
  // A name of the process's own, so that two runs into one directory do
  // not meet; a leftover of the same name is passed by.
  platform::FileHandle file = platform::kNoFile;
  for (int attempt = 0; file == platform::kNoFile && attempt < 100; ++attempt) {
    std::snprintf(temporary_, sizeof temporary_, ".%s.zelvorin-%ld-%d", name, pid_, attempt);
    platform::SetPendingFile(directory_, temporary_);
    file = platform::CreateNewFile(directory_, temporary_);
    if (file == platform::kNoFile && errno != EEXIST) break;
  }
  if (file == platform::kNoFile) {
    int error = errno;
    platform::ClearPendingFile();
    errno = error;
    return false;
  }
  bool written = platform::WriteAll(file, data, static_cast<size_t>(length));
  int error = errno;
  if (!platform::CloseFile(file) && written) {
    written = false;
    error = errno;
  }
  if (written && platform::ReplaceName(directory_, temporary_, name)) {
    platform::ClearPendingFile();
    return true;
  }
  if (written) error = errno;
  platform::RemoveName(directory_, temporary_);
  platform::ClearPendingFile();
  errno = error;
  return false;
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
                       std::strerror(error != 0 ? error : EIO));
}
