// The geometry the extractor assumes: 80 tracks (track index = 2 x cylinder
// + head) of 16 sectors of 256 bytes, numbered 1 to 16. In the loaded disk,
// track index t fills bytes t * 4096 to t * 4096 + 4095: the loaded disk is
// laid out as a raw 2D image is, so the numbers are that layout's.
#ifndef ZELVORIN_COMMON_DISK_GEOMETRY_H_
#define ZELVORIN_COMMON_DISK_GEOMETRY_H_

#include "diskimage/raw_layout.h"

constexpr int kDiskTracks = raw::kTracks;
constexpr int kFirstSector = raw::kFirstSector;
constexpr int kSectorsPerTrack = raw::kSectorsPerTrack;
constexpr int kSectorBytes = raw::kSectorSize;
constexpr int kSizeCode = raw::kSizeCode;  // 128 << 1 = 256 bytes
constexpr int kTrackBytes = raw::kTrackSize;
constexpr int kDiskBytes = raw::kDiskSize;             // 327,680
constexpr int kDiskSlots = kDiskBytes / kSectorBytes;  // 1,280

#endif  // ZELVORIN_COMMON_DISK_GEOMETRY_H_
