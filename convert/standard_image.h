// Lays a raw dump of the standard 2D disk out as one D88 image, the form
// zelvorin reads: track index t (C t / 2, H t % 2) holds R 1-16, N 1,
// the data of R at raw byte t * 4096 + (R - 1) * 256.
#ifndef ZELVORIN_CONVERT_STANDARD_IMAGE_H_
#define ZELVORIN_CONVERT_STANDARD_IMAGE_H_

#include "common/disk_geometry.h"
#include "diskimage/d88_layout.h"

// The largest such image: its header and 1,280 records of 256 bytes.
constexpr int kMaxStandardImageBytes =
    d88::kImageHeaderSize + kDiskSlots * (d88::kSectorHeaderSize + kSectorBytes);  // 348,848

// Writes into out (kMaxStandardImageBytes) the image of the first
// rawLength bytes of raw (0 to kDiskBytes) and returns its length: name
// (at most 16 bytes), media 2D, not write-protected, tracks 0-79 in order,
// each of its records double density, no deleted-data mark, status 0. A
// sector raw holds only in part is a record of that many data bytes, so
// that it reads short as it does from the raw file; the sectors after it,
// and tracks with none, are left out (track table entry 0).
int WriteStandardImage(const unsigned char* raw, int rawLength, const char* name,
                       unsigned char* out);

#endif  // ZELVORIN_CONVERT_STANDARD_IMAGE_H_
