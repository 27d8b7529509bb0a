#include "tool/extraction.h"

#include <cstdio>

#include "tool/disk_geometry.h"
#include "tool/extraction_plan.h"
#include "tool/record_scan.h"

bool LoadDisk(DiskImage& image, unsigned char* disk) {
  for (int t = 0; t < kDiskTracks; ++t) ReadRun(image, LoadRun(t), disk + t * kTrackBytes);
  return image.GetReadError() == 0;
}

void WriteRecords(const unsigned char* disk, Output& output) {
  int records = 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    int offset = slot * kSectorBytes;
    int length = MeasureRecord(disk, kDiskBytes, offset);
    if (length == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ZD%03d", records++);
    output.PrintLine("%5s trk=%02d sec=%2d size=%4d\n", name, slot / kSectorsPerTrack + 1,
                     slot % kSectorsPerTrack + 1, length);
    output.WriteFile(name, disk + offset, length);
  }
}

bool WriteFixedExtracts(DiskImage& image, unsigned char* disk, Output& output) {
  for (const SectorRun& run : kFixedExtracts) {
    ReadRun(image, run, disk);
    if (image.GetReadError() != 0) return false;
    output.PrintLine("%s\n", run.name);
    output.WriteFile(run.name, disk, run.bytes);
  }

  ReadRun(image, kShortRecordSector, disk);
  if (image.GetReadError() != 0) return false;
  for (int i = 0; i < kShortRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZV%03d", i);
    output.PrintLine("%5s\n", name);
    output.WriteFile(name, disk + i * kShortRecordBytes, kShortRecordBytes);
  }
  return true;
}
