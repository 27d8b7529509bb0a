/*
 * Fills the disk buffer from the image, cuts the data records out of it, then reads the fixed
 * extracts and short records from the image again. The last step stages its reads at the start of
 * the same buffer, so the records must be written before it runs. Both reading steps add to the
 * caller's SectorCount through one helper.
 */
#include "tool/extraction.h"

#include <cstdio>

#include "tool/disk_geometry.h"
#include "tool/extraction_plan.h"
#include "tool/record_names.h"
#include "tool/record_scan.h"
#include "tool/sector_flags.h"

namespace {

// ReadRun, counting the run's sectors, those it read whole and those of
// them recorded with a read error (from the reader's notes of the walk
// just made: no track is walked again).
void CountedRead(DiskImage& image, const SectorRun& run, unsigned char* buffer,
                 SectorCount* count) {
  count->asked += (run.bytes + kSectorBytes - 1) / kSectorBytes;
  // The division drops a sector that came only in part: 600 bytes count as 2 sectors read.
  int read = ReadRun(image, run, buffer) / kSectorBytes;
  count->read += read;
  int trackIndex = run.trackIndex, c = run.c, h = run.h, r = run.r;
  for (int i = 0; i < read; ++i, image.AdvanceSector(&trackIndex, &c, &h, &r)) {
    SectorRecord record;
    if (image.FindSector(trackIndex, c, h, r, kSizeCode, &record) && IsReadError(record.status))
      ++count->readErrors;
  }
}

}  // namespace

bool LoadDisk(DiskImage& image, unsigned char* disk, SectorCount* count) {
  for (int t = 0; t < kDiskTracks; ++t) CountedRead(image, LoadRun(t), disk + t * kTrackBytes, count);
  return image.GetReadError() == 0;
}

int WriteRecords(const unsigned char* disk, Output& output) {
  int records = 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    int offset = slot * kSectorBytes;
    // A length of 0 means that no record starts at this slot; it uses up no number, so the names
    // stay consecutive.
    int length = MeasureRecord(disk, kDiskBytes, offset);
    if (length == 0) continue;
    char name[16];
    FormatRecordName(records++, name, sizeof name);
    // Track and sector are printed from 1: slot 17 gives trk=02 sec= 2.
    output.PrintLine("%5s trk=%02d sec=%2d size=%4d\n", name, slot / kSectorsPerTrack + 1,
                     slot % kSectorsPerTrack + 1, length);
    output.WriteFile(name, disk + offset, length);
  }
  return records;
}

bool WriteFixedExtracts(DiskImage& image, unsigned char* disk, Output& output,
                        SectorCount* count) {
  for (const SectorRun& run : kFixedExtracts) {
    CountedRead(image, run, disk, count);
    // Checked before the line is printed, so an extract whose read failed is neither announced nor
    // written.
    if (image.GetReadError() != 0) return false;
    output.PrintLine("%s\n", run.name);
    output.WriteFile(run.name, disk, run.bytes);
  }

  CountedRead(image, kShortRecordSector, disk, count);
  if (image.GetReadError() != 0) return false;
  for (int i = 0; i < kShortRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZV%03d", i);
    output.PrintLine("%5s\n", name);
    output.WriteFile(name, disk + i * kShortRecordBytes, kShortRecordBytes);
  }
  return true;
}
