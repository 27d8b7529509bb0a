// The one way the programs replace a file: a temporary in the target's
// directory, written in pieces, then committed (closed, checked, renamed
// over the target); anything else removes it. A failure at any step leaves
// the target as it was and no temporary behind.
//
// Temporaries are named ".TARGET.zelvorin-PID-N". For its whole life the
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
  // outlive this object); false with errno set.
  bool Begin(const platform::Directory& directory, const char* target);

  // Appends length bytes; false with errno set.
  bool Write(const unsigned char* data, size_t length);

  // Appends the whole of source from its first byte (a pipe: from where it
  // is), keeping its holes where the system can; a seekable source then
  // reads on from where it was. False with errno set (a read error of
  // source included).
  bool CopyFrom(std::FILE* source);

  // Overwrites length bytes at offset (after CopyFrom); false with errno.
  bool WriteAt(int64_t offset, const unsigned char* data, size_t length);

  // Ends the writing: the data is closed and the close checked; the
  // temporary stays, locked, for the caller to read back through
  // TemporaryPath() (platform::OpenForReading opens it on every system;
  // close it before Commit). False with errno set, also when an earlier
  // step failed.
  bool FinishWriting();

  // The temporary's path, directory prefix included, for reading it back.
  const char* TemporaryPath() const { return path_; }

  // FinishWriting if it has not been called, then renames the temporary
  // over target. False with errno set: the target stays as it was and the
  // temporary is removed.
  bool Commit();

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
  bool writing_ = false;
  int failed_ = 0;  // errno of the first failed step, if any
};

// Removes the temporaries in directory that ended runs left for targets
// isOwnName accepts: only a name exactly as Begin makes it, opened without
// following a link or blocking on a FIFO, a regular file owned by the user
// running (where the file system has owners), not changed in the last
// minute (kQuietSeconds), and whose lock can be taken (on Windows: that
// no handle holds). Every other file is left alone, and so is every
// temporary where the system has no such locks. It never waits for a lock.
void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name));

#endif  // ZELVORIN_COMMON_FILE_REPLACEMENT_H_
