// Builds D88 containers for tests from a few lines of description.
//
//   d88::Image image = d88::StandardDisk();        // 80 tracks x 16 x 256
//   d88::At(image, 3, 5).data[0] = 0x01;           // track index 3, R 5
//   std::vector<unsigned char> bytes = d88::Build({image});
//
// Every field the reader decodes can be overridden to build a hostile disk;
// the byte helpers below then patch or cut the finished container.
#ifndef ZELVORIN_TESTSUPPORT_D88_BUILDER_H_
#define ZELVORIN_TESTSUPPORT_D88_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace d88 {

using Bytes = std::vector<unsigned char>;

struct Sector {
  int c = 0, h = 0, r = 1, n = 1;
  Bytes data;
  int recordCount = -1;  // -1: the number of records in the track
  int dataLength = -1;   // -1: data.size()
};

struct Track {
  std::vector<Sector> sectors;  // in container order; none: track absent
};

struct Image {
  std::string name;  // up to 16 bytes are stored
  int mediaType = 0;
  std::vector<Track> tracks;         // by track index, up to 164
  std::optional<int64_t> imageSize;  // default: the image's real length
  // Overrides the computed track table entry of a track index.
  std::vector<std::pair<int, int64_t>> trackOffsets;
};

// A track of 16 records, R 1-16, C = trackIndex / 2, H = trackIndex % 2,
// N 1 and 256 data bytes each, filled by SectorPattern.
Track StandardTrack(int trackIndex);
// 80 standard tracks.
Image StandardDisk(const std::string& name = "TEST DISK");
// 256 bytes unique to (trackIndex, r) holding neither 0x01 nor 0xFD, so
// that no data record starts or ends in them by accident.
Bytes SectorPattern(int trackIndex, int r);

// The sector with ID number r in the given track; aborts the test if none.
Sector& At(Image& image, int trackIndex, int r);

// The container: the images laid end to end.
Bytes Build(const std::vector<Image>& images);
Bytes Build(const Image& image);

void PutLe16(Bytes& bytes, size_t offset, int value);
void PutLe32(Bytes& bytes, size_t offset, int64_t value);

// Writes bytes to path, replacing the file.
void WriteFile(const std::string& path, const Bytes& bytes);
// The file's bytes; empty if it cannot be read.
Bytes ReadFile(const std::string& path);

}  // namespace d88

#endif  // ZELVORIN_TESTSUPPORT_D88_BUILDER_H_
