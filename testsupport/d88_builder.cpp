/*
 * Assembles D88 disk images in memory and serializes them to bytes. A disk starts as 80 patterned
 * tracks, and the fill and put functions then change its sectors in place, finding each through At
 * by track index and R. Build lays an image out as header, track table and sector records;
 * BuildRaw writes sector data alone at fixed offsets. Changes to an Image must therefore come
 * before either call.
 */
#include "testsupport/d88_builder.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace testsupport {

Sector MakeSector(int c, int h, int r, int n, int length, unsigned char fill) {
  Sector sector;
  sector.c = c;
  sector.h = h;
  sector.r = r;
  sector.n = n;
  sector.data.assign(length, fill);
  return sector;
}

Bytes SectorPattern(int trackIndex, int r) {
  Bytes data(256);
  for (int i = 0; i < 256; ++i) {
    unsigned char value = static_cast<unsigned char>(trackIndex * 37 + r * 11 + i);
    if (value == 0x01 || value == 0xFD) value = 0x55;
    data[i] = value;
  }
  // Track indexes 0 to 79 give 0x80 to 0xCF, so this byte cannot be 0xFD either.
  data[0] = static_cast<unsigned char>(0x80 | trackIndex);  // never 0x01
  data[1] = static_cast<unsigned char>(r);
  return data;
}

Track StandardTrack(int trackIndex) {
  Track track;
  for (int r = 1; r <= 16; ++r) {
    Sector sector = MakeSector(trackIndex / 2, trackIndex % 2, r, 1, 0, 0);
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

Image SampleDisk() {
  Image image = StandardDisk("SAMPLE DISK");
  PutRecord(image, 3 * 4096 + 4 * 256, 700);
  // Sector 16 takes the first 256 bytes; the other 744 fill sectors 1 and 2 of the next track and
  // 232 bytes of sector 3.
  PutRecord(image, 10 * 4096 + 15 * 256, 1000);  // runs on into track index 11
  PutRecord(image, 40 * 4096, 6);
  FillSector(image, 76, 16, "VOICE.BIN starts in track index 76, sector 16");
  FillSector(image, 76, 4, "DRIVER1.BIN: track index 76, sectors 4-15");
  FillSector(image, 77, 13, "DRIVER2.BIN: track index 77, sectors 13-16");
  FillSector(image, 75, 1, "DRIVER3.BIN: track index 75, sectors 1-7");
  std::string shortRecords;
  const char* names[] = {"first", "second", "third", "fourth", "fifth"};
  for (const char* name : names) {
    std::string record = std::string("short record ") + name;
    // Equal slots put record i at byte 24 * i, where FixedFiles cuts it out again.
    record.resize(24, ' ');
    shortRecords += record;
  }
  FillSector(image, 77, 5, shortRecords);
  return image;
}

Image WorstDisk() {
  Image image = StandardDisk("WORST CASE");
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      Bytes& data = At(image, t, r).data;
      data[0] = 0x01;
      // Slots are counted over the whole disk: the first mark falls in slot 12 (track index 0, R
      // 13), the next in slot 25 (track index 1, R 10), 3,328 bytes on.
      if ((t * 16 + r - 1) % 13 == 12) data[128] = 0xFD;
    }
  }
  return image;
}

// The first match wins where two sectors share an R. The reference points into the track's vector,
// so adding or erasing sectors there can invalidate it.
Sector& At(Image& image, int trackIndex, int r) {
  for (Sector& sector : image.tracks.at(trackIndex).sectors) {
    if (sector.r == r) return sector;
  }
  std::fprintf(stderr, "d88 builder: no sector %d in track %d\n", r, trackIndex);
  std::abort();
}

void FillSector(Image& image, int trackIndex, int r, const std::string& text, unsigned char rest) {
  Bytes& data = At(image, trackIndex, r).data;
  data.assign(256, rest);
  for (size_t i = 0; i < text.size() && i < 256; ++i) data[i] = static_cast<unsigned char>(text[i]);
}

void PutDiskBytes(Image& image, int diskOffset, const Bytes& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    int at = diskOffset + static_cast<int>(i);
    // Offset 45,056 is track index 11, R 1, byte 0. The lookup goes by R, so a missing sector
    // aborts, and one too short for the byte makes at() throw.
    At(image, at / 4096, at % 4096 / 256 + 1).data.at(at % 256) = bytes[i];
  }
}

Bytes RecordBytes(int length) {
  Bytes record(length);
  for (int i = 0; i < length; ++i) record[i] = static_cast<unsigned char>('A' + i % 26);
  record.at(0) = 0x01;
  // Length 6 leaves no letters; length 5 would overwrite the 0x01, and anything shorter throws.
  for (int i = length - 5; i < length; ++i) record.at(i) = 0xFD;
  return record;
}

void PutRecord(Image& image, int diskOffset, int length) {
  PutDiskBytes(image, diskOffset, RecordBytes(length));
}

void PutLe16(Bytes& bytes, size_t offset, int value) {
  bytes.at(offset) = static_cast<unsigned char>(value);
  bytes.at(offset + 1) = static_cast<unsigned char>(value >> 8);
}

void PutLe32(Bytes& bytes, size_t offset, int64_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

namespace {

// The image header is 0x2B0 bytes: name at 0x00 (16 bytes), media type at
// 0x1B, image size at 0x1C, then 164 track offsets of four bytes from 0x20.
// A sector record header is 16 bytes: C, H, R, N at 0-3, the record count
// at 4 and the data length at 14.
Bytes BuildImage(const Image& image) {
  Bytes bytes(0x2B0, 0);
  for (size_t i = 0; i < image.name.size() && i < 16; ++i)
    bytes[i] = static_cast<unsigned char>(image.name[i]);
  bytes[0x1A] = static_cast<unsigned char>(image.writeProtect);
  bytes[0x1B] = static_cast<unsigned char>(image.mediaType);

  for (size_t t = 0; t < image.tracks.size(); ++t) {
    const Track& track = image.tracks[t];
    if (track.sectors.empty()) continue;
    // Must run before the track's records are appended, while the size is still the offset of its
    // first header. The first standard track starts at 688 and takes 16 * (16 + 256) = 4,352
    // bytes, so the second starts at 5,040.
    PutLe32(bytes, 0x20 + 4 * t, static_cast<int64_t>(bytes.size()));
    for (const Sector& sector : track.sectors) {
      Bytes header(16, 0);
      header[0] = static_cast<unsigned char>(sector.c);
      header[1] = static_cast<unsigned char>(sector.h);
      header[2] = static_cast<unsigned char>(sector.r);
      header[3] = static_cast<unsigned char>(sector.n);
      header[6] = static_cast<unsigned char>(sector.density);
      header[7] = static_cast<unsigned char>(sector.deleted);
      header[8] = static_cast<unsigned char>(sector.status);
      int count =
          sector.recordCount >= 0 ? sector.recordCount : static_cast<int>(track.sectors.size());
      // An override changes only the header; all of data is still appended, so the two can be made
      // to disagree.
      int length =
          sector.dataLength >= 0 ? sector.dataLength : static_cast<int>(sector.data.size());
      PutLe16(header, 4, count);
      PutLe16(header, 14, length);
      bytes.insert(bytes.end(), header.begin(), header.end());
      bytes.insert(bytes.end(), sector.data.begin(), sector.data.end());
    }
  }
  // Runs after the loop so that these entries replace the computed ones, even for a track without
  // sectors.
  for (const auto& [trackIndex, offset] : image.trackOffsets)
    PutLe32(bytes, 0x20 + 4 * trackIndex, offset);
  PutLe32(bytes, 0x1C, image.imageSize.value_or(static_cast<int64_t>(bytes.size())));
  return bytes;
}

}  // namespace

Bytes BuildRaw(const Image& image) {
  Bytes bytes(327680, 0);
  for (int t = 0; t < 80 && t < static_cast<int>(image.tracks.size()); ++t) {
    for (int r = 1; r <= 16; ++r) {
      for (const Sector& sector : image.tracks[t].sectors) {
        // Sectors are matched by ID, not by position in the track. The break below keeps the first
        // of any duplicates, and an ID that is not found leaves its slot zero.
        if (sector.c != t / 2 || sector.h != t % 2 || sector.r != r || sector.n != 1) continue;
        for (size_t i = 0; i < sector.data.size() && i < 256; ++i)
          bytes[t * 4096 + (r - 1) * 256 + i] = sector.data[i];
        break;
      }
    }
  }
  return bytes;
}

Bytes Build(const std::vector<Image>& images) {
  Bytes container;
  for (const Image& image : images) {
    // Each image gets its own buffer, so its track offsets count from its own start, not the
    // container's.
    Bytes bytes = BuildImage(image);
    container.insert(container.end(), bytes.begin(), bytes.end());
  }
  return container;
}

Bytes Build(const Image& image) { return Build(std::vector<Image>{image}); }

Bytes RandomContainer(unsigned seed) {
  std::mt19937 random(seed);
  // Draws 0 to n - 1; n must not be 0. All draws share one engine, so adding or removing one
  // changes everything drawn after it.
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  Image image = StandardDisk("RANDOM " + std::to_string(seed));
  for (int i = below(20); i > 0; --i) PutRecord(image, below(80 * 4096 - 16384), 6 + below(17000));
  for (int i = below(40); i > 0; --i) {
    const unsigned char kBytes[] = {0x01, 0x0A, 0x0D, 0x1A, 0xFD, 0x00};
    At(image, below(80), 1 + below(16)).data[below(256)] = kBytes[below(6)];
  }
  // Comes after the edits above because they need R 1 to 16 present with 256 bytes each. At most 7
  // rounds run, each erasing at most one of a track's 16 sectors, so no track becomes empty and
  // below never gets 0.
  for (int i = below(8); i > 0; --i) {
    Track& track = image.tracks[below(80)];
    Sector& sector = track.sectors[below(static_cast<int>(track.sectors.size()))];
    switch (below(6)) {
      case 0: sector.r = below(256); break;
      case 1: sector.h ^= 1; break;
      case 2: sector.n = below(4); break;
      case 3: sector.data.resize(below(256)); break;
      case 4: sector.data.resize(256 + below(1024), 0xE5); break;
      default: track.sectors.erase(track.sectors.begin()); break;
    }
  }
  // Swapped tracks keep their sectors' C and H, which then disagree with the new index.
  if (below(4) == 0) std::swap(image.tracks[below(80)], image.tracks[below(80)]);
  std::vector<Image> images = {image};
  if (below(4) == 0) images.insert(images.begin(), StandardDisk("FIRST"));
  Bytes bytes = Build(images);
  if (below(4) == 0) bytes.resize(below(static_cast<int>(bytes.size())));
  return bytes;
}


}  // namespace testsupport
