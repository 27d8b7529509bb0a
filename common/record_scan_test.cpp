/*
 * Checks MeasureRecord on small in-memory disks. The table varies disk length and mark positions
 * for a record at offset 0; the second test varies the offset and the first byte.
 */
#include "common/record_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A buffer of filler with a record start at offset 0 and marks where asked.
std::vector<unsigned char> Disk(int length, std::vector<int> marks) {
  // The filler is neither the start byte nor a mark, so only the bytes set below shape a record.
  std::vector<unsigned char> disk(length, 0xE5);
  disk[0] = kRecordStart;
  for (int at : marks) disk[at] = kRecordMark;
  return disk;
}

TEST(MeasureRecordTest, Table) {
  struct Case {
    const char* what;
    int diskLength;
    std::vector<int> marks;
    int want;
  };
  // Marks are offsets, so a fifth mark at 16382 gives length 16383, exactly kMaxRecordLength, and
  // one at 16383 is out of reach.
  const Case kCases[] = {
      {"shortest record", 256, {1, 2, 3, 4, 5}, 6},
      {"sixth mark not counted", 256, {1, 2, 3, 4, 5, 6}, 6},
      {"four marks only", 256, {1, 2, 3, 4}, 0},
      {"fifth mark is byte 16,383", 20000, {1, 2, 3, 4, 16382}, 16383},
      {"fifth mark is byte 16,384", 20000, {1, 2, 3, 4, 16383}, 0},
      {"fifth mark is the disk's last byte", 300, {1, 2, 3, 4, 299}, 300},
      {"disk ends before the fifth mark", 300, {1, 2, 3, 4}, 0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    std::vector<unsigned char> disk = Disk(t.diskLength, t.marks);
    EXPECT_EQ(t.want, MeasureRecord(disk.data(), t.diskLength, 0));
  }
}

TEST(MeasureRecordTest, OnlyAStartByteStartsARecord) {
  std::vector<unsigned char> disk = Disk(256, {1, 2, 3, 4, 5});
  EXPECT_EQ(0, MeasureRecord(disk.data(), 256, 1));
  disk[0] = 0x00;
  EXPECT_EQ(0, MeasureRecord(disk.data(), 256, 0));
  EXPECT_EQ(0, MeasureRecord(disk.data(), 256, 256));
}

}  // namespace
