#include "common/file_replacement.h"

#include <cerrno>
#include <cstring>

bool FileReplacement::Begin(const platform::Directory& directory, const char* target) {
  Discard();
  directory_ = &directory;
  std::snprintf(target_, sizeof target_, "%s", target);
  // A name of the process's own, so that two runs into one directory do
  // not meet; a leftover of the same name is passed by.
  const long pid = platform::ProcessId();
  for (int attempt = 0; file_ == platform::kNoFile && attempt < 100; ++attempt) {
    std::snprintf(name_, sizeof name_, ".%s.zelvorin-%ld-%d", target, pid, attempt);
    platform::SetPendingFile(directory, name_);
    file_ = platform::CreateNewFile(directory, name_);
    if (file_ == platform::kNoFile && errno != EEXIST) break;
  }
  if (file_ == platform::kNoFile) {
    int error = errno;
    platform::ClearPendingFile();
    name_[0] = '\0';
    errno = error;
    return false;
  }
  std::snprintf(path_, sizeof path_, "%s%s", directory.prefix, name_);
  writing_ = true;
  return true;
}

bool FileReplacement::Write(const unsigned char* data, size_t length) {
  return platform::WriteAll(file_, data, length);
}

bool FileReplacement::CopyFrom(std::FILE* source) {
  static unsigned char chunk[64 * 1024];
  if (!platform::SeekTo(source, 0)) return false;
  for (;;) {
    errno = 0;
    size_t got = std::fread(chunk, 1, sizeof chunk, source);
    if (got > 0 && !Write(chunk, got)) return false;
    if (got < sizeof chunk) {
      if (std::ferror(source)) {
        if (errno == 0) errno = EIO;
        std::clearerr(source);
        return false;
      }
      return true;
    }
  }
}

bool FileReplacement::WriteAt(int64_t, const unsigned char*, size_t) {
  errno = ENOSYS;
  return false;
}

bool FileReplacement::FinishWriting() {
  if (!writing_) return true;
  writing_ = false;
  platform::FileHandle file = file_;
  file_ = platform::kNoFile;
  return platform::CloseFile(file);
}

bool FileReplacement::Commit() {
  if (name_[0] == '\0') {
    errno = EINVAL;
    return false;
  }
  bool finished = FinishWriting();
  if (finished && platform::ReplaceName(*directory_, name_, target_)) {
    platform::ClearPendingFile();
    name_[0] = '\0';
    return true;
  }
  int error = errno;
  Discard();
  errno = error;
  return false;
}

void FileReplacement::Discard() {
  if (name_[0] == '\0') return;
  int error = errno;
  if (writing_) platform::CloseFile(file_);
  writing_ = false;
  file_ = platform::kNoFile;
  platform::RemoveName(*directory_, name_);
  platform::ClearPendingFile();
  name_[0] = '\0';
  errno = error;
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

void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name)) {
  DeadTemporaries dead = {isOwnName, &directory, platform::ProcessId()};
  platform::ListNames(directory, RemoveIfDead, &dead);
}
