// What an extraction run reads, described once for the extractor and for
// the check that tells whether an image holds all of it: the image, read
// with the sector range 1-16 and size code 1; the load, one run of 16
// sectors per track index 0-79; the fixed extracts; and the sector of the
// short records.
#ifndef ZELVORIN_COMMON_EXTRACTION_PLAN_H_
#define ZELVORIN_COMMON_EXTRACTION_PLAN_H_

#include "diskimage/disk_image.h"
#include "common/disk_geometry.h"

// A run of ReadSectors: bytes from sector (c, h, r) of the track index on.
struct SectorRun {
  const char* name;
  int trackIndex, c, h, r;
  int bytes;
};

// The load's run for track index t: its 16 sectors, C = t / 2, H = t % 2.
constexpr SectorRun LoadRun(int t) {
  return {"load", t, t / 2, t % 2, kFirstSector, kTrackBytes};
}

// In the order they are written. VOICE.BIN runs past sector 16 of track
// index 76 (head 0) on to track index 77 (head 1).
constexpr SectorRun kFixedExtracts[] = {
    {"VOICE.BIN", 76, 38, 0, 16, 1024},
    {"DRIVER1.BIN", 76, 38, 0, 4, 3072},
    {"DRIVER2.BIN", 77, 38, 1, 13, 1024},
    {"DRIVER3.BIN", 75, 37, 1, 1, 1792},
};

constexpr int kFixedExtractCount = sizeof kFixedExtracts / sizeof kFixedExtracts[0];

constexpr int LargestExtract() {
  int largest = 0;
  for (const SectorRun& run : kFixedExtracts) largest = run.bytes > largest ? run.bytes : largest;
  return largest;
}
constexpr int kMaxExtractBytes = LargestExtract();

// One sector holds the five 24-byte short records ZV000-ZV004; its bytes
// 120-255 go nowhere.
constexpr SectorRun kShortRecordSector = {"ZV000-ZV004", 77, 38, 1, 5, kSectorBytes};
constexpr int kShortRecords = 5;
constexpr int kShortRecordBytes = 24;

// Selects image index and sets the sector range the runs assume; false if
// the image cannot be selected (every run then reads nothing).
inline bool SelectForExtraction(DiskImage& image, int index) {
  bool selected = image.SelectImage(index);
  image.SetSectorRange(kFirstSector, kSectorsPerTrack);
  return selected;
}

// Reads the run into buffer (run.bytes bytes); returns the bytes of the
// sectors read whole, as ReadSectors does.
inline int ReadRun(DiskImage& image, const SectorRun& run, unsigned char* buffer,
                   const ReadTrace* trace = nullptr) {
  return image.ReadSectors(run.trackIndex, run.c, run.h, run.r, kSizeCode, buffer, run.bytes,
                           trace);
}

#endif  // ZELVORIN_COMMON_EXTRACTION_PLAN_H_
