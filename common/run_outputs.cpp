/*
 * Finds the data records on a loaded disk, lists them with the fixed extracts and the short
 * records as one run's files, and converts between an output's name and its place. Two numberings
 * exist: a position in RunOutputs counts the records found, while OutputIndex and OutputName
 * reserve a place for each slot, so a disk with few records shortens the list but moves no place.
 * OutputName supplies the short records' names to both ListRunOutputs and OutputIndex, which keeps
 * the two in step.
 */
#include "common/run_outputs.h"

#include <cstdio>
#include <cstring>

#include "common/record_names.h"
#include "common/record_scan.h"
#include "common/text_writer.h"

void ListRunOutputs(const unsigned char* disk, RunOutputs* outputs) {
  outputs->count = 0;
  for (int slot = 0; slot < kDiskSlots; ++slot) {
    // The scan advances by one slot even after a hit, so a slot inside a long record that itself
    // starts with 0x01 can be listed too.
    int length = MeasureRecord(disk, kDiskBytes, slot * kSectorBytes);
    if (length == 0) continue;
    RunOutput& output = outputs->items[outputs->count];
    // The name counts records while index keeps the slot: if the second record found is at slot 7,
    // it is ZD001 with index 7.
    FormatRecordName(outputs->count++, output.name, sizeof output.name);
    output.kind = OutputKind::kRecord;
    output.index = slot;
    output.length = length;
  }
  outputs->records = outputs->count;
  for (int i = 0; i < kFixedExtractCount; ++i) {
    RunOutput& output = outputs->items[outputs->count++];
    std::snprintf(output.name, sizeof output.name, "%s", kFixedExtracts[i].name);
    output.kind = OutputKind::kExtract;
    output.index = i;
    output.length = kFixedExtracts[i].bytes;
  }
  for (int i = 0; i < kShortRecords; ++i) {
    RunOutput& output = outputs->items[outputs->count++];
    OutputName(kDiskSlots + kFixedExtractCount + i, output.name);
    output.kind = OutputKind::kShortRecord;
    output.index = i;
    output.length = kShortRecordBytes;
  }
}

void FormatOutputLine(const RunOutput& output, char* line, int size) {
  if (output.kind == OutputKind::kRecord) {
    // Track and sector print from 1, so slot kSectorsPerTrack shows as trk=02 sec= 1.
    std::snprintf(line, size, "%5s trk=%02d sec=%2d size=%4d", output.name,
                  output.index / kSectorsPerTrack + 1, output.index % kSectorsPerTrack + 1,
                  output.length);
  } else {
    std::snprintf(line, size, "%5s", output.name);
  }
}

const char* OwnKind(const RunOutput& output) {
  switch (output.kind) {
    case OutputKind::kRecord:
      return "its record";
    case OutputKind::kExtract:
      return "the extract";
    case OutputKind::kShortRecord:
      break;
  }
  return "its short record";
}

bool IsOutputName(const char* name) {
  int number;
  if (ParseRecordName(name, &number)) return true;
  for (const SectorRun& run : kFixedExtracts) {
    if (std::strcmp(name, run.name) == 0) return true;
  }
  // Each test guards the next read: four matching characters mean name[4] exists, and a digit
  // there means name[5] does.
  return std::strncmp(name, "ZV00", 4) == 0 && name[4] >= '0' && name[4] < '0' + kShortRecords &&
         name[5] == '\0';
}

int OutputIndex(const char* name, size_t length) {
  if (length == 0 || length > static_cast<size_t>(kMaxOutputNameBytes)) return -1;
  char text[kMaxOutputNameBytes + 1];
  std::memcpy(text, name, length);
  text[length] = '\0';
  // Without this, strcmp would stop at an inner NUL and take "ZV000" plus a NUL, length 6, for
  // ZV000.
  if (std::memchr(text, '\0', length) != nullptr) return -1;
  int number = 0;
  if (ParseRecordName(text, &number)) return number < kDiskSlots ? number : -1;
  for (int i = 0; i < kFixedExtractCount; ++i) {
    if (std::strcmp(text, kFixedExtracts[i].name) == 0) return kDiskSlots + i;
  }
  for (int i = kDiskSlots + kFixedExtractCount; i < kMaxRunOutputs; ++i) {
    char shortName[kMaxOutputNameBytes + 1];
    OutputName(i, shortName);
    if (std::strcmp(text, shortName) == 0) return i;
  }
  return -1;
}

void OutputName(int index, char* name) {
  if (index < kDiskSlots) {
    TextWriter(name, kMaxOutputNameBytes + 1).Add("ZD%03d", index);  // as FormatRecordName
  } else if (index < kDiskSlots + kFixedExtractCount) {
    std::snprintf(name, kMaxOutputNameBytes + 1, "%s", kFixedExtracts[index - kDiskSlots].name);
  } else {
    // ZV000-ZV004: one digit varies.
    std::memcpy(name, "ZV00", 4);
    // For place 1288, with 1,280 slots and 4 extracts before it, this gives '4'.
    name[4] = static_cast<char>('0' + index - kDiskSlots - kFixedExtractCount);
    name[5] = '\0';
  }
}
