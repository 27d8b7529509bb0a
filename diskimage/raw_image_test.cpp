// DiskImage on a raw 2D image: every call answers as for a standard image
// of the same disk, at the offsets a raw dump has, whatever the file's size.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "testsupport/d88_builder.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

// Byte i of the test's raw file: unique enough that a read from the
// wrong offset shows.
unsigned char RawByte(int64_t i) { return static_cast<unsigned char>(i * 7 + i / 256); }

// In RawByte, i * 7 repeats every 256 bytes, so i / 256 is what tells sectors apart: bytes 0 and
// 256 are 0 and 1.
Bytes RawFile(int64_t size) {
  Bytes bytes(static_cast<size_t>(size));
  for (int64_t i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = RawByte(i);
  return bytes;
}

class RawImageTest : public ::testing::Test {
 protected:
  // Rewrites the same path and reopens the same image_, so a test can call it once per case. A
  // failed ASSERT here leaves only this helper, not the calling test.
  void OpenRaw(const Bytes& bytes) {
    WriteFile(path_, bytes);
    ASSERT_TRUE(image_.OpenRaw(path_.c_str()));
    ASSERT_TRUE(image_.SelectImage(0));
  }
  // The bytes ReadSector gives of (t, R), with the ID of a standard track.
  Bytes Read(int t, int r, int maxLength = 256) {
    // maxLength must not exceed these 512 bytes. They are twice a sector, so the default limit of
    // 256 stays inside them.
    unsigned char buffer[512] = {};
    int got = image_.ReadSector(t, t / 2, t % 2, r, 1, buffer, maxLength);
    return Bytes(buffer, buffer + got);
  }
  // Computed from RawByte rather than read back, so the expected bytes do not depend on the code
  // under test.
  Bytes FileBytes(int64_t from, int length) {
    Bytes bytes;
    for (int i = 0; i < length; ++i) bytes.push_back(RawByte(from + i));
    return bytes;
  }

  ScratchDir dir_;
  std::string path_ = dir_ / "disk.2d";
  DiskImage image_;
};

TEST_F(RawImageTest, AnImageOfNoNameMedia2DNotProtected) {
  // 80 tracks of 16 sectors of 256 bytes: 80 x 4096 = 327680.
  OpenRaw(RawFile(327680));
  EXPECT_EQ(1, image_.GetImageCount());
  EXPECT_EQ(0, image_.GetImageOffset(0));
  EXPECT_EQ(-1, image_.GetImageOffset(1));
  EXPECT_TRUE(image_.IsRaw());
  EXPECT_EQ(327680, image_.GetRawSize());
  EXPECT_STREQ("", image_.GetImageName());
  EXPECT_EQ(0x00, image_.GetMediaType());
  EXPECT_EQ(0x00, image_.GetWriteProtect());
  EXPECT_EQ(327680, image_.GetImageSize());
  // The entries of a standard image: 688 + t x 16 x (16 + 256).
  EXPECT_EQ(0x2B0, image_.GetTrackEntry(0));
  // That is 344496, past the end of the 327680-byte file: the entries describe the standard layout
  // with its headers, not positions in the raw file.
  EXPECT_EQ(688 + 79 * 4352, image_.GetTrackEntry(79));
  EXPECT_EQ(0, image_.GetTrackEntry(80));
  EXPECT_EQ(0, image_.GetTrackEntry(-1));
  // A failed SelectImage also drops the selection made by OpenRaw, which the next three checks
  // observe. The last line shows that image 0 can be selected again.
  EXPECT_FALSE(image_.SelectImage(1));
  EXPECT_FALSE(image_.SelectImage(-1));
  EXPECT_EQ(-1, image_.GetMediaType());
  EXPECT_EQ(0, image_.GetImageSize());
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, nullptr, 256));  // nothing selected
  EXPECT_TRUE(image_.SelectImage(0));
}

TEST_F(RawImageTest, SectorsAtTheirLiteralOffsets) {
  OpenRaw(RawFile(327680));
  struct Case {
    int t, r;
    int64_t offset;
  };
  // Each offset is t x 4096 + (R - 1) x 256, with no headers between sectors. Track 3, R 5 gives
  // 12288 + 1024 = 13312.
  const Case kCases[] = {
      {0, 1, 0},     {0, 2, 256},      {0, 16, 3840},   {1, 1, 4096},
      {3, 5, 13312}, {76, 16, 315136}, {77, 1, 315392}, {79, 16, 327424},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.t) + " R " + std::to_string(c.r));
    EXPECT_EQ(FileBytes(c.offset, 256), Read(c.t, c.r));
    SectorRecord record;
    ASSERT_TRUE(image_.FindSector(c.t, c.t / 2, c.t % 2, c.r, 1, &record));
    EXPECT_EQ(c.offset, record.dataPosition);
    EXPECT_EQ(256, record.dataLength);
    EXPECT_EQ(0, record.density);
    EXPECT_EQ(0, record.deleted);
    EXPECT_EQ(0, record.status);
  }
  EXPECT_EQ(FileBytes(13312, 100), Read(3, 5, 100));  // a short buffer
}

TEST_F(RawImageTest, OnlyTheIdsOfAStandardTrackMatch) {
  OpenRaw(RawFile(327680));
  unsigned char buffer[256];
  struct Case {
    const char* what;
    int t, c, h, r, n;
  };
  // The first six cases each change one field of the ID C 1, H 1, R 1, N 1 on track 3, which is
  // read successfully below, so a 0 can only come from that field. Track index 80 has the C and H
  // that t / 2 and t % 2 give, so there the index alone must rule it out.
  const Case kCases[] = {
      {"C of another track", 3, 2, 1, 1, 1},
      {"H of the other side", 3, 1, 0, 1, 1},
      {"R 0", 3, 1, 1, 0, 1},
      {"R 17", 3, 1, 1, 17, 1},
      {"N 0", 3, 1, 1, 1, 0},
      {"N 2", 3, 1, 1, 1, 2},
      {"track index 80", 80, 40, 0, 1, 1},
      {"track index -1", -1, 0, 0, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0, image_.ReadSector(c.t, c.c, c.h, c.r, c.n, buffer, 256));
  }
  EXPECT_EQ(256, image_.ReadSector(3, 1, 1, 1, 1, buffer, 256));
  EXPECT_EQ(256, image_.ReadSector(3, 1, 1, 16, 1, buffer, 256));
}

TEST_F(RawImageTest, ListsTheSixteenRecordsOfATrack) {
  OpenRaw(RawFile(327680));
  unsigned char ids[80];
  // Four bytes for each of 16 sectors make 64; the array is larger so that a listing that ran on
  // would show. Track 77 is C 38, H 1.
  ASSERT_EQ(64, image_.ListSectorIds(77, ids, sizeof ids));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(38, ids[4 * i]);
    EXPECT_EQ(1, ids[4 * i + 1]);
    EXPECT_EQ(i + 1, ids[4 * i + 2]);
    EXPECT_EQ(1, ids[4 * i + 3]);
  }
  EXPECT_EQ(40, image_.ListSectorIds(77, ids, 40));
  // Only whole IDs are written: 43 bytes have room for ten, which is 40 bytes, and 3 bytes have
  // room for none.
  EXPECT_EQ(40, image_.ListSectorIds(77, ids, 43));
  EXPECT_EQ(0, image_.ListSectorIds(77, ids, 3));
  EXPECT_EQ(0, image_.ListSectorIds(80, ids, sizeof ids));
  SectorRecord records[20];
  ASSERT_EQ(16, image_.ListSectorRecords(2, records, 20));
  EXPECT_EQ(8192 + 15 * 256, records[15].dataPosition);
  // The list is cut to the room given, while CountSectorRecords gives the full number without a
  // buffer.
  EXPECT_EQ(5, image_.ListSectorRecords(2, records, 5));
  EXPECT_EQ(16, image_.CountSectorRecords(2));
  EXPECT_EQ(0, image_.CountSectorRecords(80));
}

TEST_F(RawImageTest, RunsCrossTracksAsOnAStandardImage) {
  OpenRaw(RawFile(327680));
  image_.SetSectorRange(1, 16);
  unsigned char buffer[1024];
  // The run starts at the last sector of track 76 and goes on at R 1 of track 77, the other side
  // of the same C. It takes 256 bytes from the first and three sectors, 768 bytes, from the
  // second.
  ASSERT_EQ(1024, image_.ReadSectors(76, 38, 0, 16, 1, buffer, 1024));
  Bytes want = FileBytes(76 * 4096 + 15 * 256, 256);
  Bytes next = FileBytes(77 * 4096, 768);
  want.insert(want.end(), next.begin(), next.end());
  EXPECT_EQ(want, Bytes(buffer, buffer + 1024));
  // Past the last track there is nothing.
  EXPECT_EQ(256, image_.ReadSectors(79, 39, 1, 16, 1, buffer, 512));
}

// Where the file ends decides, sector by sector, what is there: a sector
// it holds in part is short, one it does not reach is missing.
TEST_F(RawImageTest, TheFileEndAtEachEdge) {
  struct Case {
    const char* what;
    int64_t size;
    int t, r;
    int want;           // bytes ReadSector gives
    int listedOnTrack;  // records of track t
  };
  // Track 3, R 4 covers bytes 13056 to 13311. A file of 13311 bytes lacks its last byte and gives
  // 255; at 13312 it is whole and R 5 has nothing; at 13313 R 5 has one byte and is listed as the
  // fifth record.
  const Case kCases[] = {
      {"the last byte of the disk not held", 327679, 79, 16, 255, 16},
      {"exactly the disk", 327680, 79, 16, 256, 16},
      {"one byte more", 327681, 79, 16, 256, 16},
      {"a sector boundary - 1: the sector before is short", 13311, 3, 4, 255, 4},
      {"a sector boundary - 1: the sector at it is missing", 13311, 3, 5, 0, 4},
      {"a sector boundary: the sector before is whole", 13312, 3, 4, 256, 4},
      {"a sector boundary: the sector at it is missing", 13312, 3, 5, 0, 4},
      {"a sector boundary + 1: one byte of the sector", 13313, 3, 5, 1, 5},
      {"a track boundary: the next track has none", 8192, 2, 1, 0, 0},
      {"an empty file", 0, 0, 1, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenRaw(RawFile(c.size));
    EXPECT_EQ(1, image_.GetImageCount());
    EXPECT_EQ(c.size, image_.GetRawSize());
    // The image size follows the file, short or long, and is not rounded to the 327680 bytes of a
    // full disk.
    EXPECT_EQ(c.size, image_.GetImageSize());
    // Where want is 0 both sides are empty, so this also checks that a missing sector gives no
    // bytes.
    EXPECT_EQ(FileBytes(c.t * 4096 + (c.r - 1) * 256, c.want), Read(c.t, c.r));
    unsigned char ids[64];
    EXPECT_EQ(4 * c.listedOnTrack, image_.ListSectorIds(c.t, ids, sizeof ids));
    EXPECT_EQ(c.listedOnTrack, image_.CountSectorRecords(c.t));
    SectorRecord record;
    // One byte held is enough for a sector to be found; a short sector is not treated as missing.
    EXPECT_EQ(c.want > 0, image_.FindSector(c.t, c.t / 2, c.t % 2, c.r, 1, &record));
  }
}

TEST_F(RawImageTest, BytesPastTheDiskBelongToNoSector) {
  // The extra 4096 bytes lie just where the offset formula would put a track 80, so a missing
  // limit on the track index would return them.
  Bytes bytes = RawFile(327680 + 4096);
  OpenRaw(bytes);
  EXPECT_EQ(327680 + 4096, image_.GetRawSize());
  unsigned char buffer[256];
  EXPECT_EQ(0, image_.ReadSector(80, 40, 0, 1, 1, buffer, 256));
  EXPECT_EQ(0, image_.ListSectorIds(80, buffer, sizeof buffer));
}

TEST_F(RawImageTest, MatchesTheStandardD88ImageOfTheSameDisk) {
  // The name is empty because a raw image has none to give, and the names are compared at the end.
  Image disk = StandardDisk("");
  PutRecord(disk, 5 * 4096 + 300, 700);
  WriteFile(dir_ / "disk.d88", Build(disk));
  DiskImage d88;
  ASSERT_TRUE(d88.Open((dir_ / "disk.d88").c_str()));
  ASSERT_TRUE(d88.SelectImage(0));
  OpenRaw(BuildRaw(disk));
  // Goes on beyond the 80 tracks of data, so that the two images must also agree on the listings
  // and entries of the track indexes after them.
  for (int t = 0; t < 164; ++t) {
    unsigned char a[80], b[80];
    int listed = d88.ListSectorIds(t, a, sizeof a);
    ASSERT_EQ(listed, image_.ListSectorIds(t, b, sizeof b)) << t;
    ASSERT_EQ(Bytes(a, a + listed), Bytes(b, b + listed)) << t;
    ASSERT_EQ(d88.GetTrackEntry(t), image_.GetTrackEntry(t)) << t;
  }
  unsigned char a[4096], b[4096];
  // Only tracks with data are read here, each as one run of 16 x 256 = 4096 bytes starting at R 1.
  for (int t = 0; t < 80; ++t) {
    ASSERT_EQ(4096, d88.ReadSectors(t, t / 2, t % 2, 1, 1, a, 4096));
    ASSERT_EQ(4096, image_.ReadSectors(t, t / 2, t % 2, 1, 1, b, 4096));
    ASSERT_EQ(Bytes(a, a + 4096), Bytes(b, b + 4096)) << t;
  }
  EXPECT_STREQ(d88.GetImageName(), image_.GetImageName());
  EXPECT_EQ(d88.GetMediaType(), image_.GetMediaType());
  EXPECT_EQ(d88.GetWriteProtect(), image_.GetWriteProtect());
}

TEST_F(RawImageTest, AnOverlayIsSeenThrough) {
  OpenRaw(RawFile(327680));
  struct Mark {
    static void Apply(const void*, int64_t position, unsigned char* bytes, int length) {
      // The overlay receives a stretch of the file that may start anywhere, so the marked byte is
      // looked for by file position and then turned into an index. In a stretch starting at 12288
      // it would be bytes[1024].
      if (13312 >= position && 13312 < position + length) bytes[13312 - position] = 0xAB;
    }
  };
  const ReadOverlay overlay = {Mark::Apply, nullptr};
  image_.SetOverlay(&overlay);
  EXPECT_EQ(0xAB, Read(3, 5).at(0));
  // Bytes that were read with the overlay on must not be served again. RawByte(13312) is 52, so a
  // leftover 0xAB would show.
  image_.SetOverlay(nullptr);
  EXPECT_EQ(RawByte(13312), Read(3, 5).at(0));
}

TEST_F(RawImageTest, OpenAndCloseLeaveNoRawStateBehind) {
  EXPECT_FALSE(image_.IsRaw());  // as constructed
  EXPECT_EQ(-1, image_.GetRawSize());
  // Cleared first, so that ENOENT can only come from the open that follows.
  errno = 0;
  EXPECT_FALSE(image_.OpenRaw((dir_ / "absent.2d").c_str()));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_FALSE(image_.IsRaw());
  EXPECT_EQ(0, image_.GetImageCount());
  EXPECT_FALSE(image_.OpenRawStream(nullptr));

  // A raw open forgets the name of the D88 image selected before.
  Image named = StandardDisk("NAMED");
  WriteFile(dir_ / "named.d88", Build(named));
  ASSERT_TRUE(image_.Open((dir_ / "named.d88").c_str()));
  ASSERT_TRUE(image_.SelectImage(0));
  ASSERT_STREQ("NAMED", image_.GetImageName());
  WriteFile(path_, RawFile(1000));
  // The D88 image is still open and selected here, so this open has to replace its name and its
  // selection itself.
  ASSERT_TRUE(image_.OpenRaw(path_.c_str()));
  EXPECT_STREQ("", image_.GetImageName());
  // Nor is anything selected until SelectImage.
  EXPECT_EQ(-1, image_.GetMediaType());
  unsigned char sector[256];
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, sector, 256));

  // Selects the raw image as well, so the D88 open starts from a raw image in full use.
  OpenRaw(RawFile(1000));
  // A D88 open after a raw one reads a D88 container: this file holds no
  // complete image header.
  ASSERT_TRUE(image_.Open(path_.c_str()));
  EXPECT_FALSE(image_.IsRaw());
  EXPECT_EQ(-1, image_.GetRawSize());
  EXPECT_EQ(1, image_.GetImageCount());  // 1000 bytes: one header

  OpenRaw(RawFile(1000));
  // Opening nullptr reports success and leaves no image, even though a raw one was open and
  // selected just before.
  EXPECT_TRUE(image_.Open(nullptr));
  EXPECT_FALSE(image_.IsRaw());
  EXPECT_EQ(0, image_.GetImageCount());
  unsigned char buffer[256];
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, buffer, 256));
  EXPECT_FALSE(image_.SelectImage(0));
}

// On Windows the open itself fails so.
TEST_F(RawImageTest, ADirectoryIsNotOpened) {
  errno = 0;
  // On POSIX a directory can be opened as a stream and only reading it fails, so OpenRaw must
  // notice this itself. EISDIR must still be in errno after the stream has been closed.
  EXPECT_FALSE(image_.OpenRaw(dir_.path().c_str()));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_FALSE(image_.IsRaw());
  EXPECT_EQ(nullptr, image_.GetStream());  // closed, not kept
  EXPECT_EQ(0, image_.GetImageCount());
}

}  // namespace
