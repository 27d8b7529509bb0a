// The entries of a ZIP archive in memory, as a FileSource: List gives
// every entry's name as the archive spells it (folders and all), Read
// extracts an entry through ZipReader. An entry larger than the capacity
// asked for is refused (kRefused, why "is N bytes, more than the M
// allowed"), never extracted in part, and so is one the reader finds
// damaged (why "cannot be extracted: REASON"). As with the other sources,
// why is said after the name.
#ifndef ZELVORIN_PATCH_ZIP_SOURCE_H_
#define ZELVORIN_PATCH_ZIP_SOURCE_H_

#include <cstdint>

#include "common/file_source.h"
#include "patch/zip_reader.h"

class ZipSource : public FileSource {
 public:
  // reader must be open and outlive the source; prefix names the archive
  // in messages ("" or "patch.zip: ").
  ZipSource(ZipReader& reader, const char* prefix) : reader_(reader), prefix_(prefix) {}

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char* why,
              int whySize) override;
  bool List(void (*visit)(const char* name, void* context), void* context) override;
  const char* Prefix() const override { return prefix_; }

 private:
  ZipReader& reader_;
  const char* prefix_;
};

#endif  // ZELVORIN_PATCH_ZIP_SOURCE_H_
