// One model of a run's outputs, for everything that writes, reports,
// inventories or verifies them: which files a run writes, of which kind,
// in which order, and where in the run's buffers each one's bytes lie.
#ifndef ZELVORIN_COMMON_RUN_OUTPUTS_H_
#define ZELVORIN_COMMON_RUN_OUTPUTS_H_

#include <cstddef>
#include <cstdint>

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"

// Everything a run writes, by where it lies: the loaded disk, and what the
// staging area (the start of the disk buffer, into which the fixed extracts
// and the short records are read one after another) held after each read
// of a fixed extract and of the short records. RunBytes holds the bytes;
// RunPositions, for the same places, the file position each byte was read
// from (-1: no read delivered it).
template <typename T>
struct RunLayout {
  T disk[kDiskBytes];
  T extracts[kFixedExtractCount][kMaxExtractBytes];
  T shortRecords[kSectorBytes];
};
using RunBytes = RunLayout<unsigned char>;
using RunPositions = RunLayout<int64_t>;

enum class OutputKind { kRecord, kExtract, kShortRecord };

// One file a run writes.
struct RunOutput {
  char name[16];
  OutputKind kind;
  int index;   // the record's slot, or the extract's or short record's number
  int length;  // bytes
};

constexpr int kMaxRunOutputs = kDiskSlots + kFixedExtractCount + kShortRecords;

// The files of one run, in the order it writes them: the data records in
// slot order, the fixed extracts, the short records.
struct RunOutputs {
  RunOutput items[kMaxRunOutputs];
  int count = 0;
  int records = 0;  // the first `records` items are the data records
};

// The outputs of a run whose loaded disk is disk (kDiskBytes bytes).
void ListRunOutputs(const unsigned char* disk, RunOutputs* outputs);

// Where output's bytes (or their positions) lie in a run's layout.
template <typename T>
const T* OutputData(const RunLayout<T>& layout, const RunOutput& output) {
  switch (output.kind) {
    case OutputKind::kRecord:
      return layout.disk + output.index * kSectorBytes;
    case OutputKind::kExtract:
      return layout.extracts[output.index];
    case OutputKind::kShortRecord:
      break;
  }
  return layout.shortRecords + output.index * kShortRecordBytes;
}

// The line a run prints for output, without its line feed:
// "NAME trk=TT sec=SS size=LLLL" for a record, else the name ("%5s").
void FormatOutputLine(const RunOutput& output, char* line, int size);

// How messages speak of what output is cut from: "its record", "the
// extract", "its short record" ("ZD000 is 702 bytes, its record 700").
const char* OwnKind(const RunOutput& output);

// True for the names a run writes: record names as FormatRecordName makes
// them, the fixed extracts' and the short records'.
bool IsOutputName(const char* name);

// The longest name of an output a run can write: "DRIVER1.BIN".
constexpr int kMaxOutputNameBytes = 11;

// Every output a run can write has a place in the run's order of them:
// ZD000-ZD1279 at 0-1279, the fixed extracts, then ZV000-ZV004, 1,289 in
// all (kMaxRunOutputs). The place of the name in length bytes of name, or
// -1 for a name no output has.
int OutputIndex(const char* name, size_t length);

// The name of the output at place index into name (kMaxOutputNameBytes + 1
// bytes).
void OutputName(int index, char* name);

#endif  // ZELVORIN_COMMON_RUN_OUTPUTS_H_
