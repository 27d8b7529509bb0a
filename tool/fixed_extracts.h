// The sectors that zelvorin cuts from fixed places of the disk, read with
// the sector range 1-16 and size code 1 (256-byte sectors).
#ifndef ZELVORIN_TOOL_FIXED_EXTRACTS_H_
#define ZELVORIN_TOOL_FIXED_EXTRACTS_H_

#include "tool/disk_buffer.h"

struct SectorRun {
  const char* name;
  int trackIndex, c, h, r;
  int bytes;
};

// In the order they are written. VOICE.BIN runs past sector 16 of track
// index 76 (head 0) on to track index 77 (head 1).
constexpr SectorRun kFixedExtracts[] = {
    {"VOICE.BIN", 76, 38, 0, 16, 1024},
    {"DRIVER1.BIN", 76, 38, 0, 4, 3072},
    {"DRIVER2.BIN", 77, 38, 1, 13, 1024},
    {"DRIVER3.BIN", 75, 37, 1, 1, 1792},
};

// One sector holds the five 24-byte short records ZV000-ZV004; its bytes
// 120-255 go nowhere.
constexpr SectorRun kShortRecordSector = {"ZV000-ZV004", 77, 38, 1, 5, kSectorBytes};
constexpr int kShortRecords = 5;
constexpr int kShortRecordBytes = 24;

#endif  // ZELVORIN_TOOL_FIXED_EXTRACTS_H_
