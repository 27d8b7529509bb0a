#include "patch/zip_source.h"

#include <cstdio>
#include <cstring>

#include "common/shown_name.h"
#include "common/text_writer.h"
#include "common/translation.h"

namespace {

constexpr int kShownNameBytes = 80;

}  // namespace

FileSource::Status ZipSource::Read(const char* name, unsigned char* buffer, int capacity,
                                   int64_t* size, char* why, int whySize) {
  const int index = reader_.Find(name);
  if (index < 0) return Status::kAbsent;
  // The name as the patch's messages show an archive's names: cut short.
  const ShownName shown(name, kShownNameBytes);
  const uint32_t declared = reader_.At(index).size;
  if (capacity < 0 || declared > static_cast<uint32_t>(capacity)) {
    TextWriter(why, whySize)
        .Add(Tr("%s%s is %lu bytes, more than the %d allowed"), prefix_, shown.text(),
             static_cast<unsigned long>(declared), capacity);
    return Status::kRefused;
  }
  int length = 0;
  if (reader_.Extract(index, buffer, capacity, &length) != ZipReader::Status::kOk) {
    TextWriter writer(why, whySize);
    // TRANSLATORS: the last %s is why, "the deflated data of ZD000.bps is
    // cut short".
    writer.Add(Tr("%s%s cannot be extracted: %s"), prefix_, shown.text(), reader_.Reason());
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
