// Byte layout of a raw 2D image (a ".2d" dump): the sectors of a
// double-sided disk of 40 cylinders in order, with no header.
//
//   track index t (0-79) = 2 x C + H, C = t / 2, H = t % 2
//   16 sectors a track, R 1-16, size code N 1 (256 bytes)
//   sector R of track index t at t x 4096 + (R - 1) x 256
//
// Read as an image it is what a standard D88 image of the same disk is:
// no name, media 2D, not write-protected, every record of density 0x00,
// no deleted mark and status 0x00. The file's bytes past the 327,680 of the
// disk belong to no sector.
#ifndef ZELVORIN_DISKIMAGE_RAW_LAYOUT_H_
#define ZELVORIN_DISKIMAGE_RAW_LAYOUT_H_

#include <cstdint>

#include "diskimage/d88_layout.h"

namespace raw {

constexpr int kTracks = 80;
constexpr int kFirstSector = 1;
constexpr int kSectorsPerTrack = 16;
constexpr int kSizeCode = 1;
constexpr int kSectorSize = 256;
constexpr int kTrackSize = kSectorsPerTrack * kSectorSize;  // 4,096
constexpr int kDiskSize = kTracks * kTrackSize;             // 327,680
constexpr int kMediaType = d88::kMedia2D;

// Where sector r of track index t lies in the file.
constexpr int64_t SectorPosition(int trackIndex, int r) {
  return int64_t{trackIndex} * kTrackSize + int64_t{r - kFirstSector} * kSectorSize;
}

// The track table entry a standard D88 image of the disk has for track
// index t: after the image header, each track's 16 records of a 16-byte
// header and 256 bytes of data.
constexpr int StandardTrackEntry(int trackIndex) {
  return d88::kImageHeaderSize +
         trackIndex * kSectorsPerTrack * (d88::kSectorHeaderSize + kSectorSize);
}

}  // namespace raw

#endif  // ZELVORIN_DISKIMAGE_RAW_LAYOUT_H_
