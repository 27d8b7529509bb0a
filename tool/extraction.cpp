#include "tool/extraction.h"

#include <cstdio>

#include "tool/disk_buffer.h"
#include "tool/fixed_extracts.h"
#include "tool/record_scan.h"

void LoadDisk(DiskImage& image, unsigned char* disk) {
  for (int t = 0; t < kDiskTracks; ++t) {
    image.ReadSectors(t, t / 2, t % 2, 1, kSizeCode, disk + t * kTrackBytes, kTrackBytes);
  }
}

void WriteRecords(const unsigned char* disk, Output& output) {
  int records = 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    int offset = slot * kSectorBytes;
    int length = MeasureRecord(disk, kDiskBytes, offset);
    if (length == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ZD%03d", records++);
    output.Line("%5s trk=%02d sec=%2d size=%4d\n", name, slot / kSectorsPerTrack + 1,
                slot % kSectorsPerTrack + 1, length);
    output.File(name, disk + offset, length);
  }
}

void WriteFixedExtracts(DiskImage& image, unsigned char* disk, Output& output) {
  for (const SectorRun& run : kFixedExtracts) {
    image.ReadSectors(run.trackIndex, run.c, run.h, run.r, kSizeCode, disk, run.bytes);
    output.Line("%s\n", run.name);
    output.File(run.name, disk, run.bytes);
  }

  const SectorRun& sector = kShortRecordSector;
  image.ReadSectors(sector.trackIndex, sector.c, sector.h, sector.r, kSizeCode, disk, sector.bytes);
  for (int i = 0; i < kShortRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZV%03d", i);
    output.Line("%5s\n", name);
    output.File(name, disk + i * kShortRecordBytes, kShortRecordBytes);
  }
}
