/*
 * Replays the sector reads of an extraction, storing file positions where the extraction would
 * store bytes. TraceRun takes the load, the fixed extracts and the short records in that order,
 * since each later read lays its positions over what earlier ones left in one staging array. Note
 * gathers the records met on the way, and the closing sort gives them the order that the binary
 * searches of ReadSectors rely on.
 */
#include "pack/provenance.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned char scratch[kSectorBytes];

// Merges by position: a record read for 100 bytes and later for 256 stays one entry of length 256,
// under the track index and R of its first read. The scan is linear because entries are unsorted
// until TraceRun ends.
void Note(ReadSectors* sectors, int64_t position, int length, int trackIndex, int r) {
  for (int i = 0; i < sectors->count; ++i) {
    ReadSectorData& known = sectors->sectors[i];
    if (known.position != position) continue;
    if (length > known.length) known.length = length;
    return;
  }
  if (sectors->count < ReadSectors::kMax)
    sectors->sectors[sectors->count++] = {position, length, trackIndex, r};
}

// What ReadSectors does for run, into positions instead of bytes: a sector
// not found ends the run, a short one ends it after its bytes.
void TraceSectors(DiskImage& image, const SectorRun& run, int64_t* positions,
                  ReadSectors* sectors) {
  int trackIndex = run.trackIndex, c = run.c, h = run.h, r = run.r;
  for (int done = 0; done < run.bytes; done += kSectorBytes) {
    int chunk = run.bytes - done < kSectorBytes ? run.bytes - done : kSectorBytes;
    SectorRecord record;
    if (!image.FindSector(trackIndex, c, h, r, kSizeCode, &record)) return;
    int take = record.dataLength < chunk ? record.dataLength : chunk;
    int got = take > 0 ? image.ReadData(record.dataPosition, scratch, take) : 0;
    // Only delivered bytes get a new position. If 100 of 256 arrive, entries 100-255 keep what an
    // earlier read left, which is how stale bytes stay traceable.
    for (int i = 0; i < got; ++i) positions[done + i] = record.dataPosition + i;
    if (got > 0) Note(sectors, record.dataPosition, got, trackIndex, r);
    if (got < chunk) return;
    image.AdvanceSector(&trackIndex, &c, &h, &r);
  }
}

}  // namespace

const ReadSectorData* ReadSectors::Search(int64_t position) const {
  // The last that starts at or before position; sectors are in file order.
  const ReadSectorData* end = sectors + count;
  const ReadSectorData* after = std::upper_bound(
      sectors, end, position,
      [](int64_t p, const ReadSectorData& sector) { return p < sector.position; });
  if (after == sectors) return nullptr;
  const ReadSectorData* holder = after - 1;
  // Records can have gaps between them: one at 1000 with length 256 holds 1255 but not 1256.
  if (position >= holder->position + holder->length) return nullptr;
  last = static_cast<int>(holder - sectors);
  return holder;
}

const ReadSectorData* ReadSectors::HeaderHolding(int64_t position) const {
  // A header ends where its data starts: the first sector after position.
  const ReadSectorData* end = sectors + count;
  const ReadSectorData* after = std::upper_bound(
      sectors, end, position,
      [](int64_t p, const ReadSectorData& sector) { return p < sector.position; });
  if (after == end || position < after->position - d88::kSectorHeaderSize) return nullptr;
  return after;
}

void TraceRun(DiskImage& image, Provenance* provenance, ReadSectors* sectors) {
  sectors->count = 0;
  std::fill(provenance->disk, provenance->disk + kDiskBytes, -1);
  for (int t = 0; t < kDiskTracks; ++t)
    TraceSectors(image, LoadRun(t), provenance->disk + t * kTrackBytes, sectors);
  static int64_t staging[kMaxExtractBytes];
  std::copy(provenance->disk, provenance->disk + kMaxExtractBytes, staging);
  for (int i = 0; i < kFixedExtractCount; ++i) {
    TraceSectors(image, kFixedExtracts[i], staging, sectors);
    // Copies the whole staging area, so bytes past this extract's own run carry earlier positions
    // too.
    std::copy(staging, staging + kMaxExtractBytes, provenance->extracts[i]);
  }
  TraceSectors(image, kShortRecordSector, staging, sectors);
  std::copy(staging, staging + kSectorBytes, provenance->shortRecords);
  std::sort(sectors->sectors, sectors->sectors + sectors->count,
            [](const ReadSectorData& a, const ReadSectorData& b) { return a.position < b.position; });
}
