// Byte layout of a D88 container, and the helpers that decode its fields.
//
// A container is a chain of images laid end to end; the first starts at
// offset 0 and each next one at (this image's start + its image size).
//
// Image header, 688 (0x2B0) bytes at the start of each image:
//   0x000  16 bytes   image name, NUL-terminated when shorter than 16
//   0x010  10 bytes   not interpreted
//   0x01A  u8         write protect: 0x00 not protected, else protected
//   0x01B  u8         media type: 0x00 2D, 0x10 2DD, 0x20 2HD, 0x30 1D,
//                     0x40 1DD
//   0x01C  u32        image size, header included
//   0x020  164 x u32  track table: offset of each track's first sector
//                     record from the image's start; 0 = track absent
//
// A track is a run of sector records, each a 16-byte header followed at
// once by its data:
//   0   u8   C (cylinder)      1   u8   H (head)
//   2   u8   R (sector number) 3   u8   N (size code, 128 << N bytes)
//   4   u16  record count: records in this track
//   6   u8   density: 0x00 double, 0x40 single
//   7   u8   deleted-data mark: 0x10 deleted
//   8   u8   FDC status of the original read: 0x00 normal, 0x10 deleted
//            data, 0xA0 ID CRC error, 0xB0 data CRC error, 0xE0 address
//            mark missing, 0xF0 data mark missing
//   9   5 bytes not interpreted
//   14  u16  data length: bytes of data that follow this header
//
// Every multi-byte field is little-endian (common/little_endian.h). 32-bit
// fields are taken as signed (GetSignedLe32), 16-bit fields as unsigned.
#ifndef ZELVORIN_DISKIMAGE_D88_LAYOUT_H_
#define ZELVORIN_DISKIMAGE_D88_LAYOUT_H_

#include <cstdint>

#include "common/little_endian.h"

namespace d88 {

constexpr int kMaxImages = 64;
constexpr int kTrackCount = 164;

constexpr int kImageHeaderSize = 0x2B0;
constexpr int kNameOffset = 0x00;
constexpr int kNameLength = 16;
constexpr int kWriteProtectOffset = 0x1A;
constexpr int kMediaTypeOffset = 0x1B;
constexpr int kImageSizeOffset = 0x1C;
constexpr int kTrackTableOffset = 0x20;
constexpr int kTrackEntrySize = 4;
static_assert(kTrackTableOffset + kTrackEntrySize * kTrackCount == kImageHeaderSize,
              "the track table ends the image header");

constexpr int kSectorHeaderSize = 16;
constexpr int kCylinderOffset = 0;
constexpr int kHeadOffset = 1;
constexpr int kSectorOffset = 2;
constexpr int kSizeCodeOffset = 3;
constexpr int kRecordCountOffset = 4;
constexpr int kDensityOffset = 6;
constexpr int kDeletedOffset = 7;
constexpr int kStatusOffset = 8;
constexpr int kDataLengthOffset = 14;

// The media type byte of a 2D disk: 40 cylinders, two sides, double
// density.
constexpr int kMedia2D = 0x00;

// The media type byte's name ("2D", ...), or nullptr for a byte with none.
inline const char* MediaName(int type) {
  switch (type) {
    case 0x00: return "2D";
    case 0x10: return "2DD";
    case 0x20: return "2HD";
    case 0x30: return "1D";
    case 0x40: return "1DD";
    default: return nullptr;
  }
}

// A sector ID is the header's first four bytes, C, H, R, N; ListSectorIds
// writes each record's ID as one such entry.
constexpr int kSectorIdSize = 4;

// A sector of size code N holds kSectorSizeBase << N bytes; 23 is the
// largest code whose size is a positive int.
constexpr int kSectorSizeBase = 128;
constexpr int kMaxSizeCode = 23;

}  // namespace d88

#endif  // ZELVORIN_DISKIMAGE_D88_LAYOUT_H_
