#include "info/info_hashes.h"

#include "platform/digests.h"
#include "common/disk_geometry.h"
#include "common/extraction.h"
#include "common/extraction_plan.h"
#include "common/standard_output.h"

namespace {

unsigned char chunk[64 * 1024];
unsigned char disk[kDiskBytes];
platform::Digests digests;

void PrintDigests(const char* what, int64_t bytes, std::FILE* out) {
  platform::DigestText text;
  digests.Finish(&text);
  PrintTo(out, "  %s, %lld bytes:\n    crc32  %s\n    sha1   %s\n    sha256 %s\n", what,
          static_cast<long long>(bytes), text.crc32, text.sha1, text.sha256);
}

// Adds the container's bytes from start on, at most length of them (-1:
// to the end of the file); returns how many there were.
int64_t AddContainer(DiskImage& image, int64_t start, int64_t length) {
  int64_t done = 0;
  while (length < 0 || done < length) {
    int want = sizeof chunk;
    if (length >= 0 && length - done < want) want = static_cast<int>(length - done);
    int got = image.ReadData(start + done, chunk, want);
    digests.Add(chunk, static_cast<size_t>(got));
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace

bool CanHash() { return digests.Start(); }

bool PrintHashes(DiskImage& image, int index, std::FILE* out) {
  if (!digests.Start()) return false;
  PrintTo(out, "hashes:\n");
  int64_t bytes = AddContainer(image, 0, -1);
  PrintDigests("the container", bytes, out);
  for (int i = 0; i < image.GetImageCount(); ++i) {
    if (!image.SelectImage(i)) continue;
    // A size field of 2^31 or more is taken as the unsigned value it is.
    int64_t size = static_cast<uint32_t>(image.GetImageSize());
    digests.Start();
    bytes = AddContainer(image, image.GetImageOffset(i), size);
    char what[32];
    std::snprintf(what, sizeof what, "image %d", i);
    PrintDigests(what, bytes, out);
  }
  if (index < image.GetImageCount()) {
    SelectForExtraction(image, index);
    for (unsigned char& byte : disk) byte = 0;  // as at the start of a run
    SectorCount count;
    LoadDisk(image, disk, &count);
    digests.Start();
    digests.Add(disk, sizeof disk);
    char what[64];
    std::snprintf(what, sizeof what, "the disk zelvorin loads from image %d", index);
    PrintDigests(what, kDiskBytes, out);
  }
  return true;
}
