// What the extraction check found, for a caller that reads it rather than
// the check's text (zelvorin-info --json): the facts that the text tells,
// in its order. Fixed arrays: every sector an extraction run reads fits.
#ifndef ZELVORIN_COMMON_CHECK_RESULT_H_
#define ZELVORIN_COMMON_CHECK_RESULT_H_

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"

// A sector of a run: track index, C, H and R (N is 1).
struct CheckedSector {
  int trackIndex, c, h, r;
};

// A record that would be a missing sector but for one field: the same ID
// in another track, or in its track with another head, size code or
// cylinder; why is the text's words for it.
enum class NearKind { kAnotherTrack, kAnotherHead, kAnotherSizeCode, kAnotherCylinder };
struct NearId {
  int trackIndex;
  int c, h, r, n;
  NearKind kind;
  const char* why;
};
constexpr int kMaxNearIds = 3;

// The first sector of a run that was not read whole: it gave got of the
// wanted bytes (0: missing, else short); its near IDs if it is missing.
struct SectorFault {
  CheckedSector sector;
  int got, wanted;
  int nearCount;
  NearId near[kMaxNearIds];
};

// A sector that was read, with what is told of it: a status that records a
// read error (IsReadError), a deleted-data mark, single density, more than
// 256 data bytes, more than one record with its ID in its track (copies,
// and whether the others' data differ from the one read).
struct SectorNote {
  CheckedSector sector;
  int status;
  bool readError;
  bool deleted;
  bool singleDensity;
  int dataLength;
  int copies;
  bool copiesDiffer;
};

// Slots first to last of the load (slot = track index x 16 + R - 1) were
// not read; fault is the first of them.
struct NotReadRange {
  int firstSlot, lastSlot;
  SectorFault fault;
};

// A fixed extract, or the short records' sector: of the bytes its files
// hold (120 of the short records' sector), kept were read; whole: all of
// its sectors were, else fault is the first that was not. Its notes are
// notes[firstNote] on, noteCount of them.
struct RunCheck {
  const char* name;
  int kept, bytes;
  bool whole;
  SectorFault fault;
  int firstNote, noteCount;
};

constexpr int RunSectors() {
  int sectors = kShortRecordSector.bytes / kSectorBytes;
  for (const SectorRun& run : kFixedExtracts) sectors += run.bytes / kSectorBytes;
  return sectors;
}

struct CheckResult {
  int index;          // the image checked
  bool selected;      // false: it cannot be selected, and nothing below is set
  int sectorsRead;    // of the load's kDiskSlots
  int notReadCount;
  NotReadRange notRead[kDiskTracks];
  int loadNotes;      // notes[0] to notes[loadNotes - 1] are the load's
  int runCount;       // the fixed extracts, then the short records
  RunCheck runs[kFixedExtractCount + 1];
  int noteCount;
  SectorNote notes[kDiskSlots + RunSectors()];
  bool complete;      // what CheckExtraction returns
};

#endif  // ZELVORIN_COMMON_CHECK_RESULT_H_
