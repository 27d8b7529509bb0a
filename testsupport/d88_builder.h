// Builds D88 containers for tests from a few lines of description.
//
//   Image image = StandardDisk();                  // 80 tracks x 16 x 256
//   FillSector(image, 3, 5, "text");               // track index 3, R 5
//   PutRecord(image, 3 * 4096, 700);               // a record in the load
//   Bytes bytes = Build(image);
//
// Every field the reader decodes can be overridden to build a hostile disk;
// PutLe16 and PutLe32 then patch the finished container. The builder
// writes each field at its literal offset and does not use the reader's
// layout constants, so a wrong constant there shows in every test.
#ifndef ZELVORIN_TESTSUPPORT_D88_BUILDER_H_
#define ZELVORIN_TESTSUPPORT_D88_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/files.h"

namespace testsupport {

struct Sector {
  int c = 0, h = 0, r = 1, n = 1;
  Bytes data;
  int recordCount = -1;  // -1: the number of records in the track
  int dataLength = -1;   // -1: data.size()
  // Header bytes 6, 7 and 8.
  int density = 0;  // 0x40: single density
  int deleted = 0;  // 0x10: the deleted-data mark
  int status = 0;   // the FDC status: 0xB0 a data CRC error, ...
};

struct Track {
  std::vector<Sector> sectors;  // in container order; none: track absent
};

struct Image {
  std::string name;  // up to 16 bytes are stored
  int mediaType = 0;
  int writeProtect = 0;  // byte 0x1A
  std::vector<Track> tracks;         // by track index, up to 164
  std::optional<int64_t> imageSize;  // default: the image's real length
  // Overrides the computed track table entry of a track index.
  std::vector<std::pair<int, int64_t>> trackOffsets;
};

// A sector of the given ID whose data is length bytes of fill.
Sector MakeSector(int c, int h, int r, int n, int length, unsigned char fill);
// A track of 16 records, R 1-16, C = trackIndex / 2, H = trackIndex % 2,
// N 1 and 256 data bytes each, filled by SectorPattern.
Track StandardTrack(int trackIndex);
// 80 standard tracks.
Image StandardDisk(const std::string& name = "TEST DISK");

// make_d88's sample: three records (ZD001 running on into track index
// 11), the fixed extracts' sectors marked, and five short records.
Image SampleDisk();

// make_d88's worst case: every slot starts a record, and a mark in the
// middle of every 13th sector makes the fifth mark ahead end each record
// at 13-16 KiB (the 13th would be 16,513 bytes).
Image WorstDisk();
// 256 bytes unique to (trackIndex, r) holding neither 0x01 nor 0xFD, so
// that no data record starts or ends in them by accident.
Bytes SectorPattern(int trackIndex, int r);

// The sector with ID number r in the given track; aborts the test if none.
Sector& At(Image& image, int trackIndex, int r);
// Writes text into the sector from byte 0 and fills the rest of its 256
// bytes with rest.
void FillSector(Image& image, int trackIndex, int r, const std::string& text,
                unsigned char rest = 0xE5);

// Places bytes at an offset of the 327,680 bytes zelvorin loads from a
// standard disk (track index t, sector r at t * 4096 + (r - 1) * 256),
// across sector and track boundaries.
void PutDiskBytes(Image& image, int diskOffset, const Bytes& bytes);
// A data record of length bytes (at least 6): 0x01, letters, five 0xFD.
Bytes RecordBytes(int length);
void PutRecord(Image& image, int diskOffset, int length);

// A standard disk damaged at random, the same for the same seed: records
// of every size, bytes that text-mode streams change, sectors renumbered,
// shortened, lengthened or dropped, tracks moved, a second image, and the
// file cut short.
Bytes RandomContainer(unsigned seed);

// The container: the images laid end to end.
Bytes Build(const std::vector<Image>& images);
Bytes Build(const Image& image);
// The raw 2D form of a disk of 80 standard tracks: the data of the first
// record of track index t with ID (t / 2, t % 2, R, 1) at t * 4096 +
// (R - 1) * 256, 327,680 bytes, zero where there is none.
Bytes BuildRaw(const Image& image);

void PutLe16(Bytes& bytes, size_t offset, int value);
void PutLe32(Bytes& bytes, size_t offset, int64_t value);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_D88_BUILDER_H_
