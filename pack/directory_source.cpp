/*
 * Turns a directory entry into bytes and a status in a fixed order: open, judge kind and owner,
 * then read through that same handle. A refusal is explained in why, while an open or read failure
 * is left for the caller in errno. Listing adds no check of its own, so a listed name can still be
 * refused by Read.
 */
#include "pack/directory_source.h"

#include <cerrno>
#include <cstdio>

namespace {

const char* Described(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kSymbolicLink:
      return "a symbolic link";
    case platform::EntryKind::kFifo:
      return "a FIFO";
    case platform::EntryKind::kDevice:
      return "a device";
    case platform::EntryKind::kDirectory:
      return "a directory";
    case platform::EntryKind::kRegular:
    case platform::EntryKind::kOther:
      break;
  }
  return "not a regular file";
}

}  // namespace

FileSource::Status DirectorySource::Read(const char* name, unsigned char* buffer, int capacity,
                                         int64_t* size, char* why, int whySize) {
  platform::Entry entry;
  if (!platform::OpenEntry(directory_, name, &entry)) {
    return errno == ENOENT || errno == ENOTDIR ? Status::kAbsent : Status::kFailed;
  }
  if (entry.kind != platform::EntryKind::kRegular) {
    std::snprintf(why, whySize, "is %s, not a regular file", Described(entry.kind));
    return Status::kRefused;
  }
  if (entry.foreignOwner) {
    platform::CloseFile(entry.handle);
    std::snprintf(why, whySize,
                  "belongs to another user (%ld), neither the one running nor the directory's "
                  "owner",
                  entry.owner);
    return Status::kRefused;
  }
  *size = entry.size;
  // With capacity 4096, a 5000-byte file gives 4096 bytes and *size stays 5000, which tells the
  // caller that the buffer holds only the start.
  int64_t want = entry.size < capacity ? entry.size : capacity;
  int64_t got = 0;
  while (got < want) {
    int64_t read =
        platform::ReadFromFile(entry.handle, buffer + got, static_cast<size_t>(want - got));
    if (read < 0) {
      // Closing may overwrite errno, which kFailed promises to the caller.
      int error = errno;
      platform::CloseFile(entry.handle);
      errno = error;
      return Status::kFailed;
    }
    // End of file before want is reached; without the break the loop would never end.
    if (read == 0) break;
    got += read;
  }
  platform::CloseFile(entry.handle);
  // A file that shrank since it was opened is as long as what was read.
  if (got < want) *size = got;
  return Status::kRead;
}

bool DirectorySource::List(void (*visit)(const char* name, void* context), void* context) {
  return platform::ListNames(directory_, visit, context);
}
