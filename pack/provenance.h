// Where each byte that an extraction run writes came from in the
// container: the file position that a read copied it from, directly or
// through the staging area (a fixed extract's or the short records' stale
// bytes are copies of what an earlier read, or the load, put there, and
// carry that read's positions); -1 for a byte that no read delivered (the
// zeros of the buffer at start-up).
#ifndef ZELVORIN_PACK_PROVENANCE_H_
#define ZELVORIN_PACK_PROVENANCE_H_

#include <cstdint>

#include "diskimage/disk_image.h"
#include "common/disk_geometry.h"
#include "common/extraction_plan.h"

struct Provenance {
  int64_t disk[kDiskBytes];
  int64_t extracts[kFixedExtractCount][kMaxExtractBytes];
  int64_t shortRecords[kSectorBytes];
};

// One record whose data a run reads: where it lies, how many of its bytes
// the run takes, and the sector it is read as.
struct ReadSectorData {
  int64_t position;
  int length;
  int trackIndex, r;
};

// The records a run reads, each once, in file order.
struct ReadSectors {
  static constexpr int kMax = kDiskSlots + 64;  // the load, the extracts, the short records
  ReadSectorData sectors[kMax];
  int count = 0;
  mutable int last = 0;  // the one Holding found last

  // The one that holds position, or nullptr. Files run through sectors in
  // order, so the last one found is asked first.
  const ReadSectorData* Holding(int64_t position) const {
    const ReadSectorData& cached = sectors[last];
    if (last < count && position >= cached.position && position < cached.position + cached.length)
      return &cached;
    return Search(position);
  }
  // The one whose header (the 16 bytes before its data) holds position.
  const ReadSectorData* HeaderHolding(int64_t position) const;

 private:
  const ReadSectorData* Search(int64_t position) const;
};

// Traces the reads of a run on the image selected with SelectForExtraction,
// as ReadRunBytes makes them (the same lookups, the same byte counts).
void TraceRun(DiskImage& image, Provenance* provenance, ReadSectors* sectors);

#endif  // ZELVORIN_PACK_PROVENANCE_H_
