#include "pack/directory_source.h"

#include <cerrno>
#include <cstdio>

#include "common/shown_name.h"
#include "common/text_writer.h"
#include "common/translation.h"

namespace {

// Why a file of that kind is not read: a sentence naming it as messages
// do (%s%s: the source's prefix and its name).
const char* NotRegular(platform::EntryKind kind) {
  switch (kind) {
    case platform::EntryKind::kSymbolicLink:
      // TRANSLATORS: "edited/ZD000 is a symbolic link, not a regular file".
      return Tr("%s%s is a symbolic link, not a regular file");
    case platform::EntryKind::kFifo:
      return Tr("%s%s is a FIFO, not a regular file");
    case platform::EntryKind::kDevice:
      return Tr("%s%s is a device, not a regular file");
    case platform::EntryKind::kDirectory:
      return Tr("%s%s is a directory, not a regular file");
    case platform::EntryKind::kRegular:
    case platform::EntryKind::kOther:
      break;
  }
  return Tr("%s%s is not a regular file");
}

}  // namespace

FileSource::Status DirectorySource::Read(const char* name, unsigned char* buffer, int capacity,
                                         int64_t* size, char* why, int whySize) {
  platform::Entry entry;
  if (!platform::OpenEntry(directory_, name, &entry)) {
    return errno == ENOENT || errno == ENOTDIR ? Status::kAbsent : Status::kFailed;
  }
  if (entry.kind != platform::EntryKind::kRegular) {
    TextWriter(why, whySize).Add(NotRegular(entry.kind), prefix_, ShownName(name).text());
    return Status::kRefused;
  }
  if (entry.foreignOwner) {
    platform::CloseFile(entry.handle);
    TextWriter(why, whySize)
        .Add(Tr("%s%s belongs to another user (%ld), neither the one running nor the "
                "directory's owner"),
             prefix_, ShownName(name).text(), entry.owner);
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
