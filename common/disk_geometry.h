// The geometry the extractor assumes: 80 tracks (track index = 2 x cylinder
// + head) of 16 sectors of 256 bytes, numbered 1 to 16. In the loaded disk,
// track index t fills bytes t * 4096 to t * 4096 + 4095.
#ifndef ZELVORIN_COMMON_DISK_GEOMETRY_H_
#define ZELVORIN_COMMON_DISK_GEOMETRY_H_

constexpr int kDiskTracks = 80;
constexpr int kFirstSector = 1;
constexpr int kSectorsPerTrack = 16;
constexpr int kSectorBytes = 256;
constexpr int kSizeCode = 1;  // 128 << 1 = 256 bytes
constexpr int kTrackBytes = kSectorsPerTrack * kSectorBytes;
constexpr int kDiskBytes = kDiskTracks * kTrackBytes;  // 327,680
constexpr int kDiskSlots = kDiskBytes / kSectorBytes;  // 1,280

#endif  // ZELVORIN_COMMON_DISK_GEOMETRY_H_
