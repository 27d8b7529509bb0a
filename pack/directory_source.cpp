#include "pack/directory_source.h"

#include <cerrno>
#include <cstdio>

#include "common/translation.h"

namespace {

const char* Described(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kSymbolicLink:
      return Tr("a symbolic link");
    case platform::EntryKind::kFifo:
      return Tr("a FIFO");
    case platform::EntryKind::kDevice:
      return Tr("a device");
    case platform::EntryKind::kDirectory:
      return Tr("a directory");
    case platform::EntryKind::kRegular:
    case platform::EntryKind::kOther:
      break;
  }
  return Tr("not a regular file");
}

}  // namespace

FileSource::Status DirectorySource::Read(const char* name, unsigned char* buffer, int capacity,
                                         int64_t* size, char* why, int whySize) {
  platform::Entry entry;
  if (!platform::OpenEntry(directory_, name, &entry)) {
    return errno == ENOENT || errno == ENOTDIR ? Status::kAbsent : Status::kFailed;
  }
  if (entry.kind != platform::EntryKind::kRegular) {
    // TRANSLATORS: what follows a file's name, "ZD000 is a FIFO, not a
    // regular file: it is not read".
    std::snprintf(why, whySize, Tr("is %s, not a regular file"), Described(entry.kind));
    return Status::kRefused;
  }
  if (entry.foreignOwner) {
    platform::CloseFile(entry.handle);
    std::snprintf(why, whySize,
                  Tr("belongs to another user (%ld), neither the one running nor the "
                     "directory's owner"),
                  entry.owner);
    return Status::kRefused;
  }
  *size = entry.size;
  int64_t want = entry.size < capacity ? entry.size : capacity;
  int64_t got = 0;
  while (got < want) {
    int64_t read =
        platform::ReadFromFile(entry.handle, buffer + got, static_cast<size_t>(want - got));
    if (read < 0) {
      int error = errno;
      platform::CloseFile(entry.handle);
      errno = error;
      return Status::kFailed;
    }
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
