// The one way the programs replace a file: a temporary in the target's
// directory, written in pieces, then committed (closed, checked, renamed
// over the target); anything else removes it. A failure at any step leaves
// the target as it was and no temporary behind.
//
// Temporaries are named ".STEM.zelvorin-PID-N", STEM being the target's
// name, or for a name longer than kMaxStemBytes (231 bytes, so that the
// temporary's name fits the systems' limit of 255 bytes or UTF-16 units
// whatever PID and N are) its first bytes, cut at a character, then "~"
// and 8 hex digits of a hash of the whole name (TemporaryStem): the same
// for one name in every run, so that a cleanup still finds its
// temporaries. For its whole life the
// writer holds a lock on its temporary, so that another run can tell a live
// writer's temporary from one an ended run left (killed mid-write, a power
// cut): POSIX: an open-file-description write lock taken right after the
// exclusive create on a second descriptor (a duplicate, so the lock
// outlasts the close of the one written through); Windows: the writer's
// own handle, shared for reading only and kept open to the end, through
// which the file is renamed and removed. The
// process ID in the name only keeps two runs' names apart; it says nothing
// of whether its writer runs (another PID namespace, a reused ID). While a
// temporary lives, an interrupt removes it.
//
// A step that fails (a write, a copy, the close, the rename) is final: the
// later steps fail with its errno, Commit removes the temporary, and the
// target stays as it was.
#ifndef ZELVORIN_COMMON_FILE_REPLACEMENT_H_
#define ZELVORIN_COMMON_FILE_REPLACEMENT_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

class FileReplacement {
 public:
  FileReplacement() = default;
  ~FileReplacement() { Discard(); }
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates a new temporary for target (a name in directory, which must
  // outlive this object); false with errno set. durable: the data is
  // flushed to stable storage when the writing ends, and the rename is
  // made durable by Commit.
  bool Begin(const platform::Directory& directory, const char* target, bool durable = false);

  // Appends length bytes; false with errno set.
  bool Write(const unsigned char* data, size_t length);

  // Appends the whole of source from its first byte (a pipe: from where it
  // is), keeping its holes where the system can; a seekable source then
  // reads on from where it was. False with errno set (a read error of
  // source included).
  bool CopyFrom(std::FILE* source);

  // Overwrites length bytes at offset (after CopyFrom); false with errno.
  bool WriteAt(int64_t offset, const unsigned char* data, size_t length);

  // Ends the writing: the data is flushed (if durable), closed and the close checked; the
  // temporary stays, locked, for the caller to read back through
  // TemporaryPath() (platform::OpenForReading opens it on every system;
  // close it before Commit). False with errno set, also when an earlier
  // step failed.
  bool FinishWriting();

  // The temporary's path, directory prefix included, for reading it back.
  const char* TemporaryPath() const { return path_; }

  // FinishWriting if it has not been called, then renames the temporary
  // over target. False with errno set: the target stays as it was and the
  // temporary is removed. If durable, the rename is then made durable
  // (platform::FlushDirectory, or written through): a flush that fails
  // leaves the target replaced, true, its errno in Unflushed().
  bool Commit();

  // After a Commit: errno of the flush of the rename that failed, or 0.
  int Unflushed() const { return unflushed_; }

  // Removes the temporary, if there is one; nothing of it stays open.
  void Discard();

  // A temporary changed this recently is never taken for abandoned: its
  // writer may be between its create and its lock.
  static constexpr int kQuietSeconds = 60;

 private:
  // How many names Begin tries when a leftover has the first.
  static constexpr int kAttempts = 100;

  // Notes the failure in errno as final; false.
  bool Failed();
  // True while writes may go on; else false with the reason in errno.
  bool Writable();

  const platform::Directory* directory_ = nullptr;
  char target_[platform::kMaxPath] = "";
  char name_[platform::kMaxPath] = "";
  char path_[2 * platform::kMaxPath] = "";
  platform::Temporary temporary_;
  bool durable_ = false;
  int unflushed_ = 0;
  bool writing_ = false;
  int failed_ = 0;  // errno of the first failed step, if any
};

// The longest STEM of a temporary's name: 255, less the dot, the marker,
// the longest PID, the dash and the longest N.
constexpr int kMaxStemBytes = 255 - 1 - 10 - 10 - 1 - 2;

// The STEM of target's temporaries (see above) into stem, which holds
// kMaxStemBytes + 1 bytes.
void TemporaryStem(const char* target, char* stem);

// Removes the temporaries in directory that ended runs left for targets
// isOwnName accepts (given each target's STEM, which is the name itself
// for all but the longest names): only a name exactly as Begin makes it, opened without
// following a link or blocking on a FIFO, a regular file owned by the user
// running (where the file system has owners), not changed in the last
// minute (kQuietSeconds), and whose lock can be taken (on Windows: that
// no handle holds). Every other file is left alone, and so is every
// temporary where the system has no such locks. It never waits for a lock.
void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name));

class ReplacementContent;
enum class Replacing;
struct Replaced;

// What the replacements of one run share: which targets are the run's own,
// whose temporaries that ended runs left it removes, and the directories
// it has cleaned so, each once a run however many files it writes there.
class ReplacementRun {
 public:
  // isOwn(stem, context): whether a target, by the STEM its temporaries
  // carry, is one the run writes, in any directory it writes in. Without
  // it, only the target each replacement writes is the run's own.
  explicit ReplacementRun(bool (*isOwn)(const char* stem, const void* context) = nullptr,
                          const void* context = nullptr)
      : isOwn_(isOwn), context_(context) {}
  // A run whose own targets are those isOwnName accepts.
  explicit ReplacementRun(bool (*isOwnName)(const char* stem))
      : isOwn_(nullptr), isOwnName_(isOwnName), context_(nullptr) {}

  // Removes from directory the abandoned temporaries of the run's own
  // targets (of target alone, without isOwn), unless it did already.
  void Clean(const platform::Directory& directory, const char* target) {
    Clean(directory, target, false);
  }

 private:
  friend Replaced ReplaceOutput(ReplacementRun&, const platform::Directory&, const char*,
                                ReplacementContent&, Replacing);
  // kept: directory is the caller's object, open all along, so the one
  // cleaned last is known by its address without asking the system.
  void Clean(const platform::Directory& directory, const char* target, bool kept);

  // Directories past this many are cleaned each time, as if new.
  static constexpr int kMaxCleaned = 64;
  struct Cleaned {
    platform::FileId directory;
    uint32_t target;  // without isOwn: the hash of the target's name
  };
  bool (*isOwn_)(const char* stem, const void* context);
  bool (*isOwnName_)(const char* stem) = nullptr;
  const void* context_;
  Cleaned cleaned_[kMaxCleaned];
  int cleanedCount_ = 0;
  const platform::Directory* last_ = nullptr;  // kept, and cleaned last
  intptr_t lastHandle_ = 0;
  uint32_t lastTarget_ = 0;
};

// What ReplaceOutput writes into the temporary, and how it checks it.
class ReplacementContent {
 public:
  // Writes the content through out; false if a step failed (errno set,
  // or a reason of the content's own, which it keeps for its caller).
  virtual bool WriteTo(FileReplacement& out) = 0;
  // Checks the finished temporary (out.TemporaryPath()) before it gets its
  // name; false, with errno set or a reason of its own, if it must not.
  virtual bool Check(FileReplacement& out) {
    (void)out;
    return true;
  }

 protected:
  ~ReplacementContent() = default;
};

// Content that is length bytes of data.
class BytesContent : public ReplacementContent {
 public:
  BytesContent(const unsigned char* data, size_t length) : data_(data), length_(length) {}
  bool WriteTo(FileReplacement& out) override { return out.Write(data_, length_); }

 private:
  const unsigned char* data_;
  size_t length_;
};

// How ReplaceOutput treats what it replaces.
enum class Replacing {
  // One of many files a run writes into a directory, as zelvorin's
  // extracts: no flush, and whatever is under its name is replaced but a
  // directory.
  kOneOfMany,
  // One file that replaces a user's file (-o OUT, convert's OUT): the
  // data is flushed to stable storage before the rename, the directory
  // once after it; an existing name that gives anything but a regular
  // file (a device, FIFO, socket or directory, or a link to one) is
  // refused before anything is written.
  kUsersFile,
};

// The outcome of ReplaceOutput: where it failed, and why.
struct Replaced {
  enum class Step {
    kDone,
    kDirectory,  // the target's directory cannot be opened (error)
    kInTheWay,   // a name that is no regular file (inTheWay)
    kLookAt,     // the name cannot be looked at (error)
    kBegin,      // the temporary cannot be made (error)
    kWrite,      // the content's WriteTo failed (error, if the content has no reason)
    kCheck,      // the content's Check failed (likewise)
    kCommit,     // the flush, the close or the rename failed (error)
  };
  Step step = Step::kDone;
  int error = 0;
  platform::ReplacedFile inTheWay = {};
  // Done, but the directory's flush after the rename failed: its errno.
  int unflushed = 0;
  bool Done() const { return step == Step::kDone; }
};

// Replaces path, a name in directory or, with a directory part, a path
// below it ("" for the current directory: a path as given), with content:
// opens path's directory (and closes it), removes the temporaries that
// ended runs left there (run.Clean), refuses what is in the way
// (kUsersFile), begins the temporary, writes and checks the content,
// flushes (kUsersFile) and commits. Any failure leaves the target as it
// was and no temporary behind.
Replaced ReplaceOutput(ReplacementRun& run, const platform::Directory& directory, const char* path,
                      ReplacementContent& content, Replacing replacing);

// Whether ReplaceOutput(kUsersFile) would refuse path for what is in the
// way (kInTheWay), judged before anything is read or written: true with
// replaced set as that refusal. False when path gives a regular file or
// nothing, or when it or its directory cannot be looked at: the
// replacement itself then tells.
bool FindInTheWay(const platform::Directory& directory, const char* path, Replaced* replaced);

// Why a ReplaceOutput failed, for "cannot write PATH: WHY": the system's
// reason, or what is in the way ("it is a device, not a file"; for the
// null device dryRun is added, if not nullptr: how to write nothing).
// The content's own reasons are its own to give.
const char* DescribeFailure(const Replaced& replaced, const char* dryRun, char* text, int size);

// Says "PROGRAM: cannot write OUT: WHY" of a ReplaceOutput that failed
// (dryRun: as DescribeFailure takes it); returns 1, the exit status.
int ReportReplaceFailure(const Replaced& replaced, const char* program, const char* output,
                         const char* dryRun);

// Warns if the directory of a replaced OUT could not be flushed.
void WarnIfUnflushed(const Replaced& replaced, const char* program, const char* output);

#endif  // ZELVORIN_COMMON_FILE_REPLACEMENT_H_
