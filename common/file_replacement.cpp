#include "common/file_replacement.h"

#include <cerrno>
#include <cstring>

bool FileReplacement::Begin(const platform::Directory& directory, const char* target) {
  Discard();
  failed_ = 0;
  directory_ = &directory;
  // Whole if the temporary's name, which holds it, fits below.
  std::snprintf(target_, sizeof target_, "%s", target);
  // A name of the process's own, so that two runs into one directory do
  // not meet; a leftover of the same name is passed by.
  const long pid = platform::ProcessId();
  bool created = false;
  for (int attempt = 0; !created && attempt < kAttempts; ++attempt) {
    int length = std::snprintf(name_, sizeof name_, ".%s.zelvorin-%ld-%d", target, pid, attempt);
    if (length >= static_cast<int>(sizeof name_) ||
        std::snprintf(path_, sizeof path_, "%s%s", directory.prefix, name_) >=
            static_cast<int>(sizeof path_)) {
      errno = ENAMETOOLONG;
      break;
    }
    created = platform::CreateTemporary(directory, name_, &temporary_);
    if (!created && errno != EEXIST) break;
  }
  if (!created) {
    name_[0] = '\0';
    path_[0] = '\0';
    return false;
  }
  writing_ = true;
  return true;
}

bool FileReplacement::Failed() {
  if (failed_ == 0) failed_ = errno != 0 ? errno : EIO;
  errno = failed_;
  return false;
}

bool FileReplacement::Writable() {
  if (failed_ != 0) {
    errno = failed_;
    return false;
  }
  if (!writing_) {
    errno = EBADF;
    return false;
  }
  return true;
}

bool FileReplacement::Write(const unsigned char* data, size_t length) {
  if (!Writable()) return false;
  return platform::WriteAll(temporary_.file, data, length) || Failed();
}

bool FileReplacement::CopyFrom(std::FILE* source) {
  if (!Writable()) return false;
  return platform::AppendFileData(source, temporary_.file) || Failed();
}

bool FileReplacement::WriteAt(int64_t offset, const unsigned char* data, size_t length) {
  if (!Writable()) return false;
  if (offset < 0) {
    errno = EINVAL;
    return Failed();
  }
  return platform::WriteAllAt(temporary_.file, offset, data, length) || Failed();
}

bool FileReplacement::FinishWriting() {
  if (name_[0] == '\0') {
    errno = EBADF;
    return false;
  }
  if (writing_) {
    writing_ = false;
    if (!platform::EndWrites(&temporary_)) return Failed();
  }
  if (failed_ != 0) {
    errno = failed_;
    return false;
  }
  return true;
}

bool FileReplacement::Commit() {
  if (FinishWriting() && platform::RenameTemporary(*directory_, name_, &temporary_, target_)) {
    name_[0] = '\0';
    path_[0] = '\0';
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
  platform::RemoveTemporary(*directory_, name_, &temporary_);
  writing_ = false;
  name_[0] = '\0';
  path_[0] = '\0';
  errno = error;
}

namespace {

struct Cleanup {
  bool (*isOwnName)(const char* name);
  const platform::Directory* directory;
};

// Whether text is a number as "%ld" or "%d" prints one of at most
// maxDigits digits, up to end.
bool IsPrintedNumber(const char* text, const char* end, int maxDigits) {
  if (text == end || end - text > maxDigits || (*text == '0' && end - text > 1)) return false;
  for (; text != end; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// Parses a name exactly as Begin makes it, ".TARGET.zelvorin-PID-N", into
// TARGET; false for any other name.
bool ParseTemporary(const char* entry, char* target, size_t size) {
  static const char kMarker[] = ".zelvorin-";
  const size_t markerLength = sizeof kMarker - 1;
  size_t length = std::strlen(entry);
  if (entry[0] != '.') return false;
  // The last marker: a target may hold one too.
  const char* marker = nullptr;
  for (const char* p = entry + 1; (p = std::strstr(p, kMarker)) != nullptr; ++p) marker = p;
  if (marker == nullptr || marker == entry + 1) return false;
  const char* pid = marker + markerLength;
  const char* dash = std::strchr(pid, '-');
  if (dash == nullptr || *pid == '0' ||
      !IsPrintedNumber(pid, dash, 10) ||
      !IsPrintedNumber(dash + 1, entry + length, 2)) {
    return false;
  }
  size_t targetLength = static_cast<size_t>(marker - entry - 1);
  if (targetLength >= size) return false;
  std::memcpy(target, entry + 1, targetLength);
  target[targetLength] = '\0';
  return true;
}

// The checks, in this order: the name; the file, opened without following
// a link or waiting on a FIFO (or, on Windows, a live writer's handle): a
// regular file of the user's; quiet for a minute, which covers the instant
// between a writer's create and its lock; no writer's lock on it. Any doubt
// leaves the file alone.
void RemoveIfAbandoned(const char* entry, void* context) {
  const Cleanup* cleanup = static_cast<const Cleanup*>(context);
  char target[platform::kMaxPath];
  if (!ParseTemporary(entry, target, sizeof target) || !cleanup->isOwnName(target)) return;
  platform::FileHandle leftover = platform::OpenLeftover(*cleanup->directory, entry);
  if (leftover == platform::kNoFile) return;
  platform::LeftoverFacts facts;
  if (!platform::DescribeLeftover(leftover, &facts) || !facts.regular || !facts.ownedByUser ||
      facts.secondsUnchanged < FileReplacement::kQuietSeconds ||
      platform::LeftoverIsHeld(leftover) != 0) {
    platform::CloseLeftover(leftover);
    return;
  }
  platform::RemoveLeftover(*cleanup->directory, entry, leftover);
}

}  // namespace

void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name)) {
  Cleanup cleanup = {isOwnName, &directory};
  platform::ListNames(directory, RemoveIfAbandoned, &cleanup);
}
