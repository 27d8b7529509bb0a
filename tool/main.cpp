// zelvorin CONTAINER: writes the data records, fixed extracts and short
// records of the first disk image in a D88 container into the current
// directory, one line on standard output per file.
#include <cstdio>

#include "diskimage/disk_image.h"
#include "tool/disk_buffer.h"
#include "tool/extraction.h"
#include "tool/output.h"

namespace {

// "Cannot open the file." in Shift_JIS, as the tool has always printed it.
const char kOpenFailure[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

unsigned char disk[kDiskBytes];

}  // namespace

int main(int argc, char** argv) {
  DiskImage image;
  if (argc != 2) {
    std::fputs("Usage: zelvorin [d88file]\n", stderr);
    return 1;
  }
  if (!image.Open(argv[1])) {
    std::fputs(kOpenFailure, stderr);
    return 1;
  }
  // A failed selection is not examined: every read then fails and the
  // files are written from the zeroed buffer.
  image.SelectImage(0);
  image.SetSectorRange(1, kSectorsPerTrack);

  Output output(stdout);
  LoadDisk(image, disk);
  WriteRecords(disk, output);
  WriteFixedExtracts(image, disk, output);
  return output.Finish() ? 0 : 1;
}
