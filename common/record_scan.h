// Data records on a loaded disk. A record starts at a 256-byte slot whose
// first byte is 0x01 and runs up to and including the fifth 0xFD byte after
// it, across slot and track boundaries; only records shorter than 16,384
// bytes count.
#ifndef ZELVORIN_COMMON_RECORD_SCAN_H_
#define ZELVORIN_COMMON_RECORD_SCAN_H_

constexpr unsigned char kRecordStart = 0x01;
constexpr unsigned char kRecordMark = 0xFD;
constexpr int kRecordMarks = 5;
constexpr int kMaxRecordLength = 0x4000 - 1;

// The length of the record that starts at disk[offset], or 0 if none does:
// the byte is not 0x01, the fifth 0xFD is not within kMaxRecordLength bytes,
// or the disk (diskLength bytes) ends first. Reads nothing past the disk.
int MeasureRecord(const unsigned char* disk, int diskLength, int offset);

#endif  // ZELVORIN_COMMON_RECORD_SCAN_H_
