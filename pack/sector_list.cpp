#include "pack/sector_list.h"

#include <algorithm>

#include "diskimage/d88_layout.h"

void SectorList::Note(void* context, int trackIndex, int r, int64_t position, int length) {
  SectorList* list = static_cast<SectorList*>(context);
  // Every read of a run is noted: at most kMax of them.
  if (list->count_ < kMax) {
    list->sectors_[list->count_] = {position, length, trackIndex, r, list->count_};
    ++list->count_;
  }
}

void SectorList::Finish() {
  std::sort(sectors_, sectors_ + count_, [](const ReadSectorData& a, const ReadSectorData& b) {
    return a.position != b.position ? a.position < b.position : a.order < b.order;
  });
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    if (kept > 0 && sectors_[kept - 1].position == sectors_[i].position) {
      ReadSectorData& known = sectors_[kept - 1];
      if (sectors_[i].length > known.length) known.length = sectors_[i].length;
      continue;
    }
    sectors_[kept++] = sectors_[i];
  }
  count_ = kept;
  last_ = 0;
}

const ReadSectorData* SectorList::Holding(int64_t position) const {
  const ReadSectorData& cached = sectors_[last_];
  if (last_ < count_ && position >= cached.position && position < cached.position + cached.length)
    return &cached;
  // The last that starts at or before position: most often the one after
  // the last found, as a file runs on into the next sector.
  const int next = last_ + 1;
  if (next < count_ && sectors_[next].position <= position &&
      (next + 1 == count_ || sectors_[next + 1].position > position)) {
    if (position >= sectors_[next].position + sectors_[next].length) return nullptr;
    last_ = next;
    return &sectors_[next];
  }
  const ReadSectorData* end = sectors_ + count_;
  const ReadSectorData* after =
      std::upper_bound(sectors_, end, position,
                       [](int64_t p, const ReadSectorData& sector) { return p < sector.position; });
  if (after == sectors_) return nullptr;
  const ReadSectorData* holder = after - 1;
  if (position >= holder->position + holder->length) return nullptr;
  last_ = static_cast<int>(holder - sectors_);
  return holder;
}

const ReadSectorData* SectorList::HeaderHolding(int64_t position) const {
  // A header ends where its data starts: the first sector after position.
  const ReadSectorData* end = sectors_ + count_;
  const ReadSectorData* after =
      std::upper_bound(sectors_, end, position,
                       [](int64_t p, const ReadSectorData& sector) { return p < sector.position; });
  if (after == end || position < after->position - d88::kSectorHeaderSize) return nullptr;
  return after;
}

int SectorList::FirstReaching(int64_t position) const {
  // A run takes at most kSectorBytes of a record, so one that starts that
  // far before position ends before it; records may overlap (a track entry
  // may point into another track's data), so starts are what is sorted.
  const ReadSectorData* end = sectors_ + count_;
  const ReadSectorData* found =
      std::upper_bound(sectors_, end, position - kSectorBytes,
                       [](int64_t p, const ReadSectorData& sector) { return p < sector.position; });
  return static_cast<int>(found - sectors_);
}
