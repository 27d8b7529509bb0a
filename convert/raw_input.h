// Reads a raw dump of the standard 2D disk: its first 327,680 bytes, the
// sectors in order, and whether the file holds more.
#ifndef ZELVORIN_CONVERT_RAW_INPUT_H_
#define ZELVORIN_CONVERT_RAW_INPUT_H_

#include <cstdio>

#include "common/disk_geometry.h"

struct RawDisk {
  unsigned char bytes[kDiskBytes];  // zero past length
  int length = 0;                   // bytes the file held, up to kDiskBytes
  bool longer = false;              // it holds more: those bytes are not read
};

// Reads stream from where it is into raw, at most one byte past the disk:
// a longer file costs no more than the disk. False with errno set on a
// read error.
bool ReadRawDisk(std::FILE* stream, RawDisk* raw);

#endif  // ZELVORIN_CONVERT_RAW_INPUT_H_
