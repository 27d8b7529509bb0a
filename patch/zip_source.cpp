/*
 * Serves the entries of an opened archive by name, passing reads on to ZipReader and turning its
 * statuses into those of FileSource.
 */
#include "patch/zip_source.h"

#include <cstdio>
#include <cstring>

FileSource::Status ZipSource::Read(const char* name, unsigned char* buffer, int capacity,
                                   int64_t* size, char* why, int whySize) {
  const int index = reader_.Find(name);
  // Absence is a status of its own: why and *size stay untouched.
  if (index < 0) return Status::kAbsent;
  // why follows the name in messages, as the other sources' do.
  const uint32_t declared = reader_.At(index).size;
  // Extract tests this too, but its reason begins with the entry's name, which the caller already
  // puts before why.
  if (capacity < 0 || declared > static_cast<uint32_t>(capacity)) {
    std::snprintf(why, static_cast<size_t>(whySize), "is %lu bytes, more than the %d allowed",
                  static_cast<unsigned long>(declared), capacity);
    return Status::kRefused;
  }
  int length = 0;
  if (reader_.Extract(index, buffer, capacity, &length) != ZipReader::Status::kOk) {
    std::snprintf(why, static_cast<size_t>(whySize), "cannot be extracted: %s", reader_.Reason());
    return Status::kRefused;
  }
  *size = length;
  return Status::kRead;
}

bool ZipSource::List(void (*visit)(const char* name, void* context), void* context) {
  // The same buffer is refilled for each entry, so visit must copy a name it wants to keep.
  char name[ZipReader::kMaxNameBytes + 1];
  for (int i = 0; i < reader_.Count(); ++i) {
    const ZipReader::Entry& entry = reader_.At(i);
    // Open refused names longer than the buffer or holding a NUL.
    std::memcpy(name, entry.name, static_cast<size_t>(entry.nameLength));
    name[entry.nameLength] = '\0';
    visit(name, context);
  }
  return true;
}
