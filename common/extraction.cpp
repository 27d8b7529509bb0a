#include "common/extraction.h"

#include <cstdio>
#include <cstring>

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "common/record_names.h"
#include "common/record_scan.h"
#include "common/sector_flags.h"

namespace {

// ReadRun, counting the run's sectors, those it read whole and those of
// them recorded with a read error (from the reader's notes of the walk
// just made: no track is walked again).
void CountedRead(DiskImage& image, const SectorRun& run, unsigned char* buffer,
                 SectorCount* count) {
  count->asked += (run.bytes + kSectorBytes - 1) / kSectorBytes;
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
    int length = MeasureRecord(disk, kDiskBytes, offset);
    if (length == 0) continue;
    char name[16];
    FormatRecordName(records++, name, sizeof name);
    output.PrintLine("%5s trk=%02d sec=%2d size=%4d\n", name, slot / kSectorsPerTrack + 1,
                     slot % kSectorsPerTrack + 1, length);
    output.WriteFile(name, disk + offset, length);
  }
  return records;
}

bool ReadRunBytes(DiskImage& image, RunBytes* bytes, SectorCount* count) {
  if (!LoadDisk(image, bytes->disk, count)) return false;
  // The staging area starts out as the loaded disk's first bytes; each
  // read leaves what it does not deliver as the read before left it.
  static_assert(kMaxExtractBytes >= kSectorBytes, "the short records are staged there too");
  static unsigned char staging[kMaxExtractBytes];
  std::memcpy(staging, bytes->disk, sizeof staging);
  for (int i = 0; i < kFixedExtractCount; ++i) {
    CountedRead(image, kFixedExtracts[i], staging, count);
    if (image.GetReadError() != 0) return false;
    std::memcpy(bytes->extracts[i], staging, kFixedExtracts[i].bytes);
  }
  CountedRead(image, kShortRecordSector, staging, count);
  std::memcpy(bytes->shortRecords, staging, sizeof bytes->shortRecords);
  return image.GetReadError() == 0;
}

bool IsOutputName(const char* name) {
  int number;
  if (ParseRecordName(name, &number)) return true;
  for (const SectorRun& run : kFixedExtracts) {
    if (std::strcmp(name, run.name) == 0) return true;
  }
  return std::strncmp(name, "ZV00", 4) == 0 && name[4] >= '0' &&
         name[4] < '0' + kShortRecords && name[5] == '\0';
}

void WriteFixedExtracts(const RunBytes& bytes, Output& output) {
  for (int i = 0; i < kFixedExtractCount; ++i) {
    const SectorRun& run = kFixedExtracts[i];
    output.PrintLine("%s\n", run.name);
    output.WriteFile(run.name, bytes.extracts[i], run.bytes);
  }
  for (int i = 0; i < kShortRecords; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "ZV%03d", i);
    output.PrintLine("%5s\n", name);
    output.WriteFile(name, bytes.shortRecords + i * kShortRecordBytes, kShortRecordBytes);
  }
}
