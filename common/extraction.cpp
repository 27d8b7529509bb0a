#include "common/extraction.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "common/record_names.h"
#include "common/record_scan.h"
#include "diskimage/sector_flags.h"

namespace {

// ReadRun, counting the run's sectors, those it read whole and those of
// them recorded with a read error (from the reader's notes of the walk
// just made: no track is walked again).
void CountedRead(DiskImage& image, const SectorRun& run, unsigned char* buffer,
                 SectorCount* count, const ReadTrace* trace = nullptr) {
  count->asked += (run.bytes + kSectorBytes - 1) / kSectorBytes;
  int read = ReadRun(image, run, buffer, trace) / kSectorBytes;
  count->read += read;
  // Of the short-record sector only the records' bytes go into files.
  int kept = &run == &kShortRecordSector ? kShortRecords * kShortRecordBytes : run.bytes;
  for (int i = read * kSectorBytes; i < kept; ++i) count->staleBytes |= buffer[i] != 0;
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

void WriteRunOutputs(const RunBytes& bytes, const RunOutputs& outputs, Output& output) {
  for (int i = 0; i < outputs.count; ++i) {
    const RunOutput& file = outputs.items[i];
    char line[64];
    FormatOutputLine(file, line, sizeof line);
    output.PrintLine("%s\n", line);
    output.WriteFile(file.name, OutputData(bytes, file), file.length);
  }
}

bool ReadRunBytes(DiskImage& image, RunBytes* bytes, SectorCount* count, RunTrace* trace) {
  RunPositions* positions = trace != nullptr ? trace->positions : nullptr;
  ReadTrace reads;
  if (trace != nullptr) reads = trace->reads;
  if (positions != nullptr) {
    std::fill(positions->disk, positions->disk + kDiskBytes, int64_t{-1});
  }
  for (int t = 0; t < kDiskTracks; ++t) {
    if (positions != nullptr) reads.positions = positions->disk + t * kTrackBytes;
    CountedRead(image, LoadRun(t), bytes->disk + t * kTrackBytes, count,
                trace != nullptr ? &reads : nullptr);
  }
  if (image.GetReadError() != 0) return false;
  // The staging area starts out as the loaded disk's first bytes; each
  // read leaves what it does not deliver as the read before left it, and
  // so do the positions staged beside it.
  static_assert(kMaxExtractBytes >= kSectorBytes, "the short records are staged there too");
  static unsigned char staging[kMaxExtractBytes];
  static int64_t stagedPositions[kMaxExtractBytes];
  std::memcpy(staging, bytes->disk, sizeof staging);
  if (positions != nullptr) {
    std::copy(positions->disk, positions->disk + kMaxExtractBytes, stagedPositions);
    reads.positions = stagedPositions;
  }
  for (int i = 0; i < kFixedExtractCount; ++i) {
    CountedRead(image, kFixedExtracts[i], staging, count, trace != nullptr ? &reads : nullptr);
    if (image.GetReadError() != 0) return false;
    std::memcpy(bytes->extracts[i], staging, kFixedExtracts[i].bytes);
    if (positions != nullptr) {
      std::copy(stagedPositions, stagedPositions + kFixedExtracts[i].bytes,
                positions->extracts[i]);
    }
  }
  CountedRead(image, kShortRecordSector, staging, count, trace != nullptr ? &reads : nullptr);
  std::memcpy(bytes->shortRecords, staging, sizeof bytes->shortRecords);
  if (positions != nullptr) {
    std::copy(stagedPositions, stagedPositions + kSectorBytes, positions->shortRecords);
  }
  return image.GetReadError() == 0;
}
