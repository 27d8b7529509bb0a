// The records whose data a run reads, each once, in file order: where each
// lies, how many of its bytes the run takes, and the sector it is read as.
#ifndef ZELVORIN_PACK_SECTOR_LIST_H_
#define ZELVORIN_PACK_SECTOR_LIST_H_

#include <cstdint>

#include "common/disk_geometry.h"

struct ReadSectorData {
  int64_t position;
  int length;
  int trackIndex, r;
  int order;  // when it was first read
};

class SectorList {
 public:
  // The load, the fixed extracts and the short records.
  static constexpr int kMax = kDiskSlots + 64;

  void Clear() {
    count_ = 0;
    last_ = 0;
  }
  // A read took length bytes of the record whose data is at position; for
  // ReadTrace::noteSector (context: the list).
  static void Note(void* context, int trackIndex, int r, int64_t position, int length);
  // Sorts the notes into file order, one per record: the first read of it
  // names it, the longest read counts.
  void Finish();

  int Count() const { return count_; }
  const ReadSectorData& At(int i) const { return sectors_[i]; }
  int IndexOf(const ReadSectorData* sector) const { return static_cast<int>(sector - sectors_); }

  // The one that holds position, or nullptr. Files run through sectors in
  // order, so the last one found is asked first.
  const ReadSectorData* Holding(int64_t position) const;
  // The one whose header (the 16 bytes before its data) holds position.
  const ReadSectorData* HeaderHolding(int64_t position) const;
  // The index of the first that may hold position or a later byte; those
  // before it end before position.
  int FirstReaching(int64_t position) const;

 private:
  ReadSectorData sectors_[kMax];
  int count_ = 0;
  mutable int last_ = 0;  // the one Holding found last
};

#endif  // ZELVORIN_PACK_SECTOR_LIST_H_
