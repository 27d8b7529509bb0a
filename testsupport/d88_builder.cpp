#include "testsupport/d88_builder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "diskimage/d88_layout.h"

namespace d88 {

Bytes SectorPattern(int trackIndex, int r) {
  Bytes data(256);
  for (int i = 0; i < 256; ++i) {
    unsigned char value = static_cast<unsigned char>(trackIndex * 37 + r * 11 + i);
    if (value == 0x01 || value == 0xFD) value = 0x55;
    data[i] = value;
  }
  data[0] = static_cast<unsigned char>(0x80 | trackIndex);  // never 0x01
  data[1] = static_cast<unsigned char>(r);
  return data;
}

Track StandardTrack(int trackIndex) {
  Track track;
  for (int r = 1; r <= 16; ++r) {
    Sector sector;
    sector.c = trackIndex / 2;
    sector.h = trackIndex % 2;
    sector.r = r;
    sector.n = 1;
    sector.data = SectorPattern(trackIndex, r);
    track.sectors.push_back(sector);
  }
  return track;
}

Image StandardDisk(const std::string& name) {
  Image image;
  image.name = name;
  for (int t = 0; t < 80; ++t) image.tracks.push_back(StandardTrack(t));
  return image;
}

Sector& At(Image& image, int trackIndex, int r) {
  for (Sector& sector : image.tracks.at(trackIndex).sectors) {
    if (sector.r == r) return sector;
  }
  std::fprintf(stderr, "d88 builder: no sector %d in track %d\n", r, trackIndex);
  std::abort();
}

void PutLe16(Bytes& bytes, size_t offset, int value) {
  bytes.at(offset) = static_cast<unsigned char>(value);
  bytes.at(offset + 1) = static_cast<unsigned char>(value >> 8);
}

void PutLe32(Bytes& bytes, size_t offset, int64_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

namespace {

Bytes BuildImage(const Image& image) {
  Bytes bytes(kImageHeaderSize, 0);
  for (size_t i = 0; i < image.name.size() && i < kNameLength; ++i)
    bytes[kNameOffset + i] = static_cast<unsigned char>(image.name[i]);
  bytes[kMediaTypeOffset] = static_cast<unsigned char>(image.mediaType);

  for (size_t t = 0; t < image.tracks.size(); ++t) {
    const Track& track = image.tracks[t];
    if (track.sectors.empty()) continue;
    PutLe32(bytes, kTrackTableOffset + 4 * t, static_cast<int64_t>(bytes.size()));
    for (const Sector& sector : track.sectors) {
      Bytes header(kSectorHeaderSize, 0);
      header[kCylinderOffset] = static_cast<unsigned char>(sector.c);
      header[kHeadOffset] = static_cast<unsigned char>(sector.h);
      header[kSectorOffset] = static_cast<unsigned char>(sector.r);
      header[kSizeCodeOffset] = static_cast<unsigned char>(sector.n);
      int count =
          sector.recordCount >= 0 ? sector.recordCount : static_cast<int>(track.sectors.size());
      int length =
          sector.dataLength >= 0 ? sector.dataLength : static_cast<int>(sector.data.size());
      PutLe16(header, kRecordCountOffset, count);
      PutLe16(header, kDataLengthOffset, length);
      bytes.insert(bytes.end(), header.begin(), header.end());
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  for (const auto& [trackIndex, offset] : image.trackOffsets)
    PutLe32(bytes, kTrackTableOffset + 4 * trackIndex, offset);
  PutLe32(bytes, kImageSizeOffset, image.imageSize.value_or(static_cast<int64_t>(bytes.size())));
  return bytes;
}

}  // namespace

Bytes Build(const std::vector<Image>& images) {
  Bytes container;
  for (const Image& image : images) {
    Bytes bytes = BuildImage(image);
    container.insert(container.end(), bytes.begin(), bytes.end());
  }
  return container;
}

Bytes Build(const Image& image) { return Build(std::vector<Image>{image}); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "d88 builder: cannot write %s\n", path.c_str());
    std::abort();
  }
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace d88
