/*
 * Repeats the reads of an extraction without writing its files, and reports where they fall short.
 * The image is selected first, since the reads that follow work on the selected image; then come
 * the 80 tracks of the load, the fixed extracts and the sector of short records. Reads are judged
 * by their byte counts alone, and what they deliver is discarded. Where a read stops early, the
 * sector at that point is read once more to tell a missing one from a short one.
 */
#include "tool/extraction_check.h"

#include "tool/disk_geometry.h"
#include "tool/extraction_plan.h"
#include "tool/standard_output.h"

namespace {

// Why sector (trackIndex, c, h, r) gives fewer than wanted bytes.
void PrintFault(DiskImage& image, int trackIndex, int c, int h, int r, int wanted, std::FILE* out) {
  if (out == nullptr) return;  // nothing to tell: no need to read it again
  unsigned char sector[kSectorBytes];
  int got = image.ReadSector(trackIndex, c, h, r, kSizeCode, sector, wanted);
  if (got == 0) {
    PrintTo(out, "missing");
  } else {
    PrintTo(out, "short, %d of %d bytes", got, wanted);
  }
}

// Sectors of the load that are not read, as runs of consecutive slots.
class MissingRuns {
 public:
  MissingRuns(DiskImage& image, std::FILE* out) : image_(image), out_(out) {}

  // Slots first..last (inclusive) are not read; first is the one that failed.
  void Add(int first, int last) {
    // Joins a gap that goes on into the next track. Track 10 from R 4 is slots 163-175, and track
    // 11 missing from R 1 starts at 176, so both become one run. This relies on slots being added
    // in ascending order.
    if (open_ && first == last_ + 1) {
      last_ = last;
      return;
    }
    Flush();
    open_ = true;
    first_ = first;
    last_ = last;
  }

  void Flush() {
    if (!open_) return;
    // Cleared so that a second Flush, with no Add between, prints nothing.
    open_ = false;
    int track = first_ / kSectorsPerTrack, r = first_ % kSectorsPerTrack + 1;
    int lastTrack = last_ / kSectorsPerTrack, lastR = last_ % kSectorsPerTrack + 1;
    if (track != lastTrack) {
      PrintTo(out_, "    track %d R %d - track %d R %d (track %d R %d ", track, r, lastTrack,
                   lastR, track, r);
    } else if (r != lastR) {
      PrintTo(out_, "    track %d R %d-%d (R %d ", track, r, lastR, r);
    } else {
      PrintTo(out_, "    track %d R %d (", track, r);
    }
    // Only the first slot's fault is given, even for a run joined from several tracks. Cylinder
    // and head follow from the track index: 77 is C 38 H 1.
    PrintFault(image_, track, track / 2, track % 2, r, kSectorBytes, out_);
    PrintTo(out_, ")\n");
  }

 private:
  DiskImage& image_;
  std::FILE* out_;
  bool open_ = false;
  int first_ = 0, last_ = 0;
};

bool CheckLoad(DiskImage& image, std::FILE* out) {
  static unsigned char track[kTrackBytes];
  // The counts are kept because the total is printed ahead of the list of gaps.
  int readSectors[kDiskTracks];
  int total = 0;
  for (int t = 0; t < kDiskTracks; ++t) {
    readSectors[t] = ReadRun(image, LoadRun(t), track) / kSectorBytes;
    total += readSectors[t];
  }
  PrintTo(out, "  load: %d of %d sectors read%s\n", total, kDiskSlots,
               total == kDiskSlots ? "" : "; not read:");
  MissingRuns runs(image, out);
  for (int t = 0; t < kDiskTracks; ++t) {
    if (readSectors[t] < kSectorsPerTrack)
      runs.Add(t * kSectorsPerTrack + readSectors[t], t * kSectorsPerTrack + kSectorsPerTrack - 1);
  }
  // Add prints a run only when a later, separate one arrives, so the last run is still waiting
  // here.
  runs.Flush();
  return total == kDiskSlots;
}

constexpr bool EveryRunFitsATrack() {
  for (const SectorRun& run : kFixedExtracts) {
    if (run.bytes > kTrackBytes) return false;
  }
  return kShortRecordSector.bytes <= kTrackBytes;
}
static_assert(EveryRunFitsATrack(), "CheckRun reads a run into one track's bytes");

bool CheckRun(DiskImage& image, const SectorRun& run, std::FILE* out) {
  unsigned char buffer[kTrackBytes];
  int got = ReadRun(image, run, buffer);
  PrintTo(out, "  %s: ", run.name);
  if (got == run.bytes) {
    PrintTo(out, "complete, %d bytes\n", run.bytes);
    return true;
  }
  int trackIndex = run.trackIndex, c = run.c, h = run.h, r = run.r;
  // Steps over the sectors that came whole to reach the one at fault: 512 bytes of DRIVER3.BIN,
  // which starts at R 1, lead to R 3.
  for (int i = 0; i < got / kSectorBytes; ++i) image.AdvanceSector(&trackIndex, &c, &h, &r);
  int wanted = run.bytes - got < kSectorBytes ? run.bytes - got : kSectorBytes;
  PrintTo(out, "%d of %d bytes; track %d (C %d H %d R %d) ", got, run.bytes, trackIndex, c, h,
               r);
  PrintFault(image, trackIndex, c, h, r, wanted, out);
  PrintTo(out, "\n");
  return false;
}

}  // namespace

bool CheckExtraction(DiskImage& image, int index, std::FILE* out) {
  PrintTo(out, "extraction check of image %d (sectors 1-16, N 1):\n", index);
  if (!SelectForExtraction(image, index)) {
    PrintTo(out, "  image %d cannot be selected: zelvorin would write only zero bytes\n",
                 index);
    return false;
  }
  bool complete = CheckLoad(image, out);
  // CheckRun stands left of && so that it still runs, and reports, after an earlier check has
  // failed.
  for (const SectorRun& run : kFixedExtracts) complete = CheckRun(image, run, out) && complete;
  complete = CheckRun(image, kShortRecordSector, out) && complete;
  return complete;
}
