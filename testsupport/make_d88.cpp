// make_d88 KIND PATH: writes a container built by the test builder.
//   sample  a 2D disk with three data records, the fixed extracts and the
//           short records filled with readable text
//   worst   a 2D disk on which every slot starts a record of 13-16 KiB
//   worst-edited  the same with byte 100 of every sector changed: every
//           file extracted from it differs from the worst case's, alike
//   dense   hostile: all 164 track entries point at one track of 65,535
//           records of 272 bytes, 64,255 that no read asks for, then
//           sectors 1-16 of every track (17.8 MB)
//   sparse  the same records 32 KiB apart, written as a sparse file of
//           2 GiB
// make_d88 random SEED PATH: a standard disk damaged at random, the same
// for the same seed: records of every size, bytes that text-mode streams
// change, sectors renumbered, shortened, lengthened or dropped, tracks
// moved, a second image, and the file cut short.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testsupport/d88_builder.h"
#include "testsupport/files.h"

using namespace testsupport;

namespace {

// The shared track of the hostile containers, each record's data spread to
// spacing bytes with zeros (holes, when written sparsely).
constexpr int kSharedRecords = 65535;

void WriteSharedTrack(const char* path, int spacing) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    std::exit(1);
  }
  Bytes header(0x2B0, 0);
  std::memcpy(header.data(), "SHARED TRACK", 12);
  PutLe32(header, 0x1C, 0x7FFFFFFF);  // every entry lies within it
  for (int t = 0; t < 164; ++t) PutLe32(header, 0x20 + 4 * t, 0x2B0);
  std::fwrite(header.data(), 1, header.size(), file);
  const int junk = kSharedRecords - 80 * 16;
  for (int i = 0; i < kSharedRecords; ++i) {
    int t = (i - junk) / 16, r = (i - junk) % 16 + 1;
    Bytes record(16, 0);
    record[0] = i < junk ? 0xFF : static_cast<unsigned char>(t / 2);
    record[1] = i < junk ? 0xFF : static_cast<unsigned char>(t % 2);
    record[2] = i < junk ? 0xFF : static_cast<unsigned char>(r);
    record[3] = 1;
    PutLe16(record, 4, kSharedRecords);
    PutLe16(record, 14, spacing - 16);
    Bytes data = i < junk ? Bytes(256, 0xE5) : SectorPattern(t, r);
    record.insert(record.end(), data.begin(), data.end());
    std::fwrite(record.data(), 1, record.size(), file);
    if (spacing > 272) std::fseek(file, spacing - 272, SEEK_CUR);
  }
  // A hole at the very end is no byte of the file without a write.
  if (spacing > 272) {
    std::fseek(file, -1, SEEK_CUR);
    std::fputc(0, file);
  }
  if (std::fclose(file) != 0) {
    std::perror(path);
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "random") == 0) {
    WriteFile(argv[3], RandomContainer(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))));
    return 0;
  }
  const char* kind = argc == 3 ? argv[1] : "";
  if (std::strcmp(kind, "sample") == 0) {
    WriteFile(argv[2], Build(SampleDisk()));
  } else if (std::strcmp(kind, "worst") == 0) {
    WriteFile(argv[2], Build(WorstDisk()));
  } else if (std::strcmp(kind, "worst-edited") == 0) {
    Image image = WorstDisk();
    for (Track& track : image.tracks) {
      for (Sector& sector : track.sectors) sector.data[100] = sector.data[100] == 'A' ? 'B' : 'A';
    }
    WriteFile(argv[2], Build(image));
  } else if (std::strcmp(kind, "dense") == 0) {
    WriteSharedTrack(argv[2], 272);
  } else if (std::strcmp(kind, "sparse") == 0) {
    WriteSharedTrack(argv[2], 32 * 1024);
  } else {
    std::fputs("Usage: make_d88 sample|worst|worst-edited|dense|sparse PATH | random SEED PATH\n",
               stderr);
    return 1;
  }
  return 0;
}
