// Converts the fuzz input both ways and back. As a container: the load of
// image 0, made a standard image, loads again to the same bytes, whole.
// As a raw dump (its first 327,680 bytes, as the reader gives them): the
// standard image made of it loads the dump's bytes, then zeros, reading
// exactly its whole sectors, and the check finds it complete only for a
// whole dump.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/disk_geometry.h"
#include "common/extraction_check.h"
#include "convert/conversion.h"
#include "convert/standard_image.h"
#include "diskimage/disk_image.h"
#include "fuzz/fuzz_support.h"

namespace {

DiskImage image;
LoadedDisk first, second;
RawDisk dump;
unsigned char container[kMaxStandardImageBytes];

// Writes the standard image of dump, opens it and loads it into second.
void LoadStandardImage(const char* name) {
  int length = MakeContainer(dump, name, container);
  CHECK(length >= 688 && length <= kMaxStandardImageBytes);
  std::string path = WriteScratchFile("standard.d88", container, static_cast<size_t>(length));
  CHECK(image.Open(path.c_str()));
  CHECK(LoadImage(image, 0, &second));
  CHECK(second.selected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as a container.
  std::string path = WriteScratchFile("input.d88", data, size);
  CHECK(image.Open(path.c_str()));
  CHECK(LoadImage(image, 0, &first));
  std::memcpy(dump.bytes, first.bytes, kDiskBytes);
  dump.length = kDiskBytes;
  LoadStandardImage("input.d88");
  CHECK(second.Whole());
  CHECK(std::memcmp(first.bytes, second.bytes, kDiskBytes) == 0);

  // The input as a raw dump, read as every program reads one.
  int held = size < static_cast<size_t>(kDiskBytes) ? static_cast<int>(size) : kDiskBytes;
  path = WriteScratchFile("input.2d", data, size);
  CHECK(image.OpenRaw(path.c_str()));
  CHECK(ReadRawDisk(image, &dump));
  CHECK(dump.length == held && std::memcmp(dump.bytes, data, static_cast<size_t>(held)) == 0);
  LoadStandardImage("input.2d");
  CHECK(std::memcmp(dump.bytes, second.bytes, kDiskBytes) == 0);
  CHECK(second.sectors.asked == kDiskSlots && second.sectors.read == held / kSectorBytes &&
        second.sectors.readErrors == 0);
  CHECK(CheckExtraction(image, 0, nullptr) == (held == kDiskBytes));
  image.Open(nullptr);
  return 0;
}
