/*
 * Measures one candidate record by hopping from mark to mark until the fifth.
 */
#include "common/record_scan.h"

#include <cstring>

int MeasureRecord(const unsigned char* disk, int diskLength, int offset) {
  if (offset < 0 || offset >= diskLength || disk[offset] != kRecordStart) return 0;
  const unsigned char* start = disk + offset;
  int limit = diskLength - offset;
  if (limit > kMaxRecordLength) limit = kMaxRecordLength;

  int searched = 0;
  for (int marks = 0; marks < kRecordMarks; ++marks) {
    // After a mark on the last permitted byte, limit - searched is 0, so memchr finds nothing and
    // reads nothing.
    const void* mark = std::memchr(start + searched, kRecordMark, limit - searched);
    if (mark == nullptr) return 0;
    searched = static_cast<int>(static_cast<const unsigned char*>(mark) - start) + 1;
  }
  return searched;
}
