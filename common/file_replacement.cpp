#include "common/file_replacement.h"

#include <cerrno>
#include <cstring>

#include "common/command_line.h"
#include "common/shown_name.h"
#include "common/text_writer.h"
#include "common/translation.h"

bool FileReplacement::Begin(const platform::Directory& directory, const char* target,
                            bool durable) {
  Discard();
  failed_ = 0;
  unflushed_ = 0;
  durable_ = durable;
  directory_ = &directory;
  // Whole if the temporary's name, which holds it, fits below.
  std::snprintf(target_, sizeof target_, "%s", target);
  // A name of the process's own, so that two runs into one directory do
  // not meet; a leftover of the same name is passed by.
  const long pid = platform::ProcessId();
  char stem[kMaxStemBytes + 1];
  TemporaryStem(target, stem);
  bool created = false;
  for (int attempt = 0; !created && attempt < kAttempts; ++attempt) {
    int length = std::snprintf(name_, sizeof name_, ".%s.zelvorin-%ld-%d", stem, pid, attempt);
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
    if (failed_ == 0 && durable_ && !platform::FlushTemporary(temporary_)) {
      Failed();
      platform::EndWrites(&temporary_);
      errno = failed_;
      return false;
    }
    if (!platform::EndWrites(&temporary_)) return Failed();
  }
  if (failed_ != 0) {
    errno = failed_;
    return false;
  }
  return true;
}

bool FileReplacement::Commit() {
  if (FinishWriting() &&
      platform::RenameTemporary(*directory_, name_, &temporary_, target_, durable_, &unflushed_)) {
    name_[0] = '\0';
    path_[0] = '\0';
    if (durable_ && unflushed_ == 0 && !platform::FlushDirectory(*directory_))
      unflushed_ = errno != 0 ? errno : EIO;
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

// FNV-1a, 32 bits: a stable hash of a name, the same in every run.
uint32_t HashName(const char* name) {
  uint32_t hash = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
    hash = (hash ^ *p) * 16777619u;
  return hash;
}

}  // namespace

void TemporaryStem(const char* target, char* stem) {
  size_t length = std::strlen(target);
  if (length <= static_cast<size_t>(kMaxStemBytes)) {
    std::memcpy(stem, target, length + 1);
    return;
  }
  // Room for "~" and the hash; a UTF-8 character is never cut.
  size_t kept = kMaxStemBytes - 9;
  while (kept > 0 && (static_cast<unsigned char>(target[kept]) & 0xC0) == 0x80) --kept;
  std::memcpy(stem, target, kept);
  std::snprintf(stem + kept, kMaxStemBytes + 1 - kept, "~%08x",
                static_cast<unsigned>(HashName(target)));
}

namespace {

struct Cleanup {
  bool (*isOwnName)(const char* stem);  // or, if nullptr:
  bool (*isOwn)(const char* stem, const void* context);
  const void* context;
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
  if (!ParseTemporary(entry, target, sizeof target)) return;
  if (cleanup->isOwnName != nullptr ? !cleanup->isOwnName(target)
                                    : !cleanup->isOwn(target, cleanup->context))
    return;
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

namespace {

bool IsStemOf(const char* stem, const void* target) {
  char own[kMaxStemBytes + 1];
  TemporaryStem(static_cast<const char*>(target), own);
  return std::strcmp(stem, own) == 0;
}

void CleanDirectory(const platform::Directory& directory,
                    bool (*isOwn)(const char* stem, const void* context), const void* context) {
  Cleanup cleanup = {nullptr, isOwn, context, &directory};
  platform::ListNames(directory, RemoveIfAbandoned, &cleanup);
}

}  // namespace

void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name)) {
  Cleanup cleanup = {isOwnName, nullptr, nullptr, &directory};
  platform::ListNames(directory, RemoveIfAbandoned, &cleanup);
}

void ReplacementRun::Clean(const platform::Directory& directory, const char* target, bool kept) {
  const bool byTarget = isOwn_ == nullptr && isOwnName_ == nullptr;
  const uint32_t hash = byTarget ? HashName(target) : 0;
  if (kept && last_ == &directory && lastHandle_ == directory.handle && lastTarget_ == hash) return;
  last_ = nullptr;
  platform::FileId id;
  const bool known = platform::IdentifyDirectory(directory, &id);
  for (int i = 0; known && i < cleanedCount_; ++i) {
    const Cleaned& cleaned = cleaned_[i];
    if (cleaned.directory.volume == id.volume && cleaned.directory.file == id.file &&
        cleaned.target == hash) {
      if (kept) {
        last_ = &directory;
        lastHandle_ = directory.handle;
        lastTarget_ = hash;
      }
      return;
    }
  }
  if (isOwnName_ != nullptr) {
    RemoveAbandonedTemporaries(directory, isOwnName_);
  } else if (isOwn_ != nullptr) {
    CleanDirectory(directory, isOwn_, context_);
  } else {
    CleanDirectory(directory, IsStemOf, target);
  }
  if (known && cleanedCount_ < kMaxCleaned) cleaned_[cleanedCount_++] = {id, hash};
  if (kept && known) {
    last_ = &directory;
    lastHandle_ = directory.handle;
    lastTarget_ = hash;
  }
}

namespace {

// Why what is in the way is refused, as whole sentences: its kind, as
// itself and as a link's target (the null device with the advice added).
struct InTheWayWords {
  const char* itself;
  const char* linked;
};

InTheWayWords InTheWayOf(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::kDirectory:
      return {TrNoop("it is a directory, not a file"),
              TrNoop("it is a symbolic link to a directory, not a file")};
    case platform::FileKind::kDevice:
      return {TrNoop("it is a device, not a file"),
              TrNoop("it is a symbolic link to a device, not a file")};
    case platform::FileKind::kFifo:
      return {TrNoop("it is a FIFO, not a file"), TrNoop("it is a symbolic link to a FIFO, not a file")};
    case platform::FileKind::kSocket:
      return {TrNoop("it is a socket, not a file"),
              TrNoop("it is a symbolic link to a socket, not a file")};
    case platform::FileKind::kNothing:
    case platform::FileKind::kRegular:
    case platform::FileKind::kOther:
      break;
  }
  return {TrNoop("it is a special file, not a file"),
          TrNoop("it is a symbolic link to a special file, not a file")};
}

// The null device's, with how to write nothing (%s).
const InTheWayWords kNullDevice = {
    // TRANSLATORS: %s says how to write nothing, "-n checks and writes nothing".
    TrNoop("it is a device, not a file (%s)"),
    TrNoop("it is a symbolic link to a device, not a file (%s)")};

bool InTheWay(platform::FileKind kind) {
  return kind != platform::FileKind::kNothing && kind != platform::FileKind::kRegular;
}

// Notes the step that failed, with errno.
Replaced FailedAt(Replaced::Step step) {
  Replaced replaced;
  replaced.step = step;
  replaced.error = errno != 0 ? errno : EIO;
  return replaced;
}

// Opens the directory of path, a path below directory: directory itself
// (*in) or, for a path with a directory part, own, which the caller
// closes. False with errno set.
bool OpenParent(const platform::Directory& directory, const char* path, const char* name,
                platform::Directory* own, const platform::Directory** in) {
  *in = &directory;
  if (*name == '\0') {
    errno = EISDIR;
    return false;
  }
  if (name == path) return true;
  char parent[2 * platform::kMaxPath];
  if (std::snprintf(parent, sizeof parent, "%s%.*s", directory.prefix,
                    static_cast<int>(name - path), path) >= platform::kMaxPath) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!platform::OpenDirectory(parent, own)) return false;
  *in = own;
  return true;
}

}  // namespace

bool FindInTheWay(const platform::Directory& directory, const char* path, Replaced* replaced) {
  *replaced = Replaced{};
  const char* name = platform::BaseName(path);
  platform::Directory own;
  const platform::Directory* in;
  if (*name == '\0' && *path != '\0') {
    // "dir/": no name to replace, but a directory that is there is in the way.
    char opened[2 * platform::kMaxPath];
    if (std::snprintf(opened, sizeof opened, "%s%s", directory.prefix, path) >=
            platform::kMaxPath ||
        !platform::OpenDirectory(opened, &own))
      return false;
    platform::CloseDirectory(&own);
    replaced->step = Replaced::Step::kInTheWay;
    replaced->inTheWay.kind = platform::FileKind::kDirectory;
    return true;
  }
  if (!OpenParent(directory, path, name, &own, &in)) return false;
  const bool looked = platform::DescribeReplaced(*in, name, &replaced->inTheWay);
  if (in == &own) platform::CloseDirectory(&own);
  if (!looked || !InTheWay(replaced->inTheWay.kind)) return false;
  replaced->step = Replaced::Step::kInTheWay;
  return true;
}

Replaced ReplaceOutput(ReplacementRun& run, const platform::Directory& directory, const char* path,
                       ReplacementContent& content, Replacing replacing) {
  const char* name = platform::BaseName(path);
  platform::Directory own;
  const platform::Directory* in;
  if (!OpenParent(directory, path, name, &own, &in)) return FailedAt(Replaced::Step::kDirectory);
  Replaced replaced;
  run.Clean(*in, name, in == &directory);
  const bool usersFile = replacing == Replacing::kUsersFile;
  if (usersFile && !platform::DescribeReplaced(*in, name, &replaced.inTheWay)) {
    replaced = FailedAt(Replaced::Step::kLookAt);
  } else if (usersFile && InTheWay(replaced.inTheWay.kind)) {
    replaced.step = Replaced::Step::kInTheWay;
  } else {
    FileReplacement out;
    errno = 0;
    if (!out.Begin(*in, name, usersFile)) {
      replaced = FailedAt(Replaced::Step::kBegin);
    } else if (!content.WriteTo(out)) {
      replaced = FailedAt(Replaced::Step::kWrite);
    } else if (!out.FinishWriting()) {
      replaced = FailedAt(Replaced::Step::kCommit);
    } else if (!content.Check(out)) {
      replaced = FailedAt(Replaced::Step::kCheck);
    } else if (!out.Commit()) {
      replaced = FailedAt(Replaced::Step::kCommit);
    } else {
      replaced.unflushed = out.Unflushed();
    }
  }  // out, if still there, is discarded
  if (in == &own) platform::CloseDirectory(&own);
  return replaced;
}

const char* DescribeFailure(const Replaced& replaced, const char* dryRun, char* text, int size) {
  if (replaced.step != Replaced::Step::kInTheWay) {
    TextWriter(text, size).Add("%s", platform::ErrorText(replaced.error));
    return text;
  }
  const platform::ReplacedFile& file = replaced.inTheWay;
  if (file.nullDevice && dryRun != nullptr) {
    TextWriter(text, size).Add(Tr(file.link ? kNullDevice.linked : kNullDevice.itself), dryRun);
  } else {
    const InTheWayWords words = InTheWayOf(file.kind);
    TextWriter(text, size).Add("%s", Tr(file.link ? words.linked : words.itself));
  }
  return text;
}

int ReportReplaceFailure(const Replaced& replaced, const char* program, const char* output,
                         const char* dryRun) {
  char reason[kReasonSize];
  // TRANSLATORS: PROGRAM: cannot write OUT: why.
  platform::PrintError(Tr("%s: cannot write %s: %s\n"), program, ShownName(output).text(),
                       DescribeFailure(replaced, dryRun, reason, sizeof reason));
  return 1;
}

void WarnIfUnflushed(const Replaced& replaced, const char* program, const char* output) {
  if (replaced.unflushed == 0) return;
  platform::PrintError(
      Tr("%s: warning: %s is written, but its directory cannot be flushed to storage: %s (a "
         "power cut now may lose it)\n"),
      program, ShownName(output).text(), platform::ErrorText(replaced.unflushed));
}
