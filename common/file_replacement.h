// The one way the programs replace a file: a temporary in the target's
// directory, written in pieces, then committed (closed, checked, renamed
// over the target); anything else removes it. A failure at any step leaves
// the target as it was and no temporary behind.
//
// Temporaries are named ".TARGET.zelvorin-PID-N". For its whole life the
// writer holds a lock on its temporary, so that another run can tell a live
// writer's temporary from one an ended run left (killed mid-write, a power
// cut): POSIX: an open-file-description lock on a second descriptor, taken
// right after the exclusive create; Windows: the writer's own handle, kept
// open to the end, through which the file is renamed and removed. While a
// temporary lives, an interrupt removes it.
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

  // Appends the whole of source from its first byte, keeping its holes
  // where the system can; false with errno set (a read error of source
  // included).
  bool CopyFrom(std::FILE* source);

  // Overwrites length bytes at offset (after CopyFrom); false with errno.
  bool WriteAt(int64_t offset, const unsigned char* data, size_t length);

  // Ends the writing: the data is closed and the close checked; the
  // temporary stays, locked, for the caller to read back through
  // TemporaryPath(). False with errno set.
  bool FinishWriting();

  // The temporary's path, directory prefix included, for reading it back.
  const char* TemporaryPath() const { return path_; }

  // FinishWriting if it has not been called, then renames the temporary
  // over target. False with errno set: the target stays as it was and the
  // temporary is removed.
  bool Commit();

  // Removes the temporary, if there is one.
  void Discard();

 private:
  const platform::Directory* directory_ = nullptr;
  char target_[platform::kMaxPath] = "";
  char name_[platform::kMaxPath] = "";
  char path_[2 * platform::kMaxPath] = "";
  platform::FileHandle file_ = platform::kNoFile;
  bool writing_ = false;
};

// Removes the temporaries in directory that ended runs left for targets
// isOwnName accepts: only a name exactly as Begin makes it, opened without
// following a link or blocking on a FIFO, a regular file owned by the user
// running (where the file system has owners), not changed in the last
// minute, and whose lock can be taken. Every other file is left alone, and
// so is every temporary where the system has no such locks.
void RemoveAbandonedTemporaries(const platform::Directory& directory,
                                bool (*isOwnName)(const char* name));

#endif  // ZELVORIN_COMMON_FILE_REPLACEMENT_H_
