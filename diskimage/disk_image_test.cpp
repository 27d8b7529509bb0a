#include "diskimage/disk_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

class DiskImageTest : public ::testing::Test {
 protected:
  // Writes the container and opens it.
  bool OpenBytes(const Bytes& bytes) {
    WriteFile(path_, bytes);
    return image_.Open(path_.c_str());
  }
  void OpenAndSelect(const Bytes& bytes) {
    ASSERT_TRUE(OpenBytes(bytes));
    ASSERT_TRUE(image_.SelectImage(0));
  }

  ScratchDir dir_;
  std::string path_ = dir_ / "disk.d88";
  DiskImage image_;
  unsigned char buf_[70000] = {};
};

TEST_F(DiskImageTest, ReadsEverySectorOfAStandardDisk) {
  OpenAndSelect(Build(StandardDisk()));
  EXPECT_EQ(1, image_.GetImageCount());
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      ASSERT_EQ(256, image_.ReadSector(t, t / 2, t % 2, r, 1, buf_, 256)) << t << "/" << r;
      ASSERT_EQ(SectorPattern(t, r), Bytes(buf_, buf_ + 256)) << t << "/" << r;
    }
  }
}

TEST_F(DiskImageTest, RunsContinueOnTheNextTrackAndSide) {
  OpenAndSelect(Build(StandardDisk()));
  image_.SetSectorRange(1, 16);
  struct Case {
    const char* what;
    int track, c, h, r;
    std::vector<std::pair<int, int>> sectors;  // track index, R
  };
  const Case kCases[] = {
      {"head 0 to head 1", 76, 38, 0, 16, {{76, 16}, {77, 1}, {77, 2}, {77, 3}}},
      {"head 1 to the next cylinder", 77, 38, 1, 16, {{77, 16}, {78, 1}}},
      {"within a track", 75, 37, 1, 1, {{75, 1}, {75, 2}, {75, 3}}},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    int length = 256 * static_cast<int>(t.sectors.size());
    ASSERT_EQ(length, image_.ReadSectors(t.track, t.c, t.h, t.r, 1, buf_, length));
    for (size_t i = 0; i < t.sectors.size(); ++i) {
      EXPECT_EQ(SectorPattern(t.sectors[i].first, t.sectors[i].second),
                Bytes(buf_ + 256 * i, buf_ + 256 * (i + 1)));
    }
  }
}

// Any head but 0 is the second side: after it the run goes on with head 0
// of the next cylinder.
TEST_F(DiskImageTest, RunsLeaveAnyOtherHeadForTheNextCylinder) {
  Image image = StandardDisk();
  for (Sector& sector : image.tracks[10].sectors) sector.h = 2;  // C 5
  for (Sector& sector : image.tracks[11].sectors) sector.c = 6, sector.h = 0;
  for (Sector& sector : image.tracks[12].sectors) sector.h = 255;  // C 6
  for (Sector& sector : image.tracks[13].sectors) sector.c = 7, sector.h = 0;
  OpenAndSelect(Build(image));
  ASSERT_EQ(512, image_.ReadSectors(10, 5, 2, 16, 1, buf_, 512));
  EXPECT_EQ(SectorPattern(11, 1), Bytes(buf_ + 256, buf_ + 512));
  ASSERT_EQ(512, image_.ReadSectors(12, 6, 255, 16, 1, buf_, 512));
  EXPECT_EQ(SectorPattern(13, 1), Bytes(buf_ + 256, buf_ + 512));
}

TEST_F(DiskImageTest, SectorRangeSetsWhereARunTurns) {
  OpenAndSelect(Build(StandardDisk()));
  image_.SetSectorRange(3, 4);
  ASSERT_EQ(512, image_.ReadSectors(0, 0, 0, 4, 1, buf_, 512));
  EXPECT_EQ(SectorPattern(1, 3), Bytes(buf_ + 256, buf_ + 512));
  // Starting above the last sector, r counts on along the same track.
  ASSERT_EQ(768, image_.ReadSectors(0, 0, 0, 5, 1, buf_, 768));
  EXPECT_EQ(SectorPattern(0, 7), Bytes(buf_ + 512, buf_ + 768));
}

// One track of hand-made records; each row reads one sector of it.
TEST_F(DiskImageTest, ReadSectorTable) {
  Image image;
  image.tracks.resize(3);
  image.tracks[0].sectors = {
      MakeSector(0, 0, 1, 1, 256, 0x11),
      MakeSector(0, 0, 2, 1, 300, 0x22),    // longer than its size code
      MakeSector(0, 0, 3, 1, 100, 0x33),    // shorter
      MakeSector(0, 0, 4, 1, 65535, 0x44),  // longer than the reader's window
      MakeSector(0, 0, 5, 1, 256, 0x55),
      MakeSector(0, 0, 6, 2, 256, 0x66),
      MakeSector(0, 0, 0, 1, 256, 0x10),  // R 0: what R 256 would wrap to
  };
  image.tracks[2].sectors = {MakeSector(1, 0, 1, 1, 256, 0x77)};
  OpenAndSelect(Build(image));

  struct Case {
    const char* what;
    int track, c, h, r, n, maxLength;
    int want;
    unsigned char fill;
  };
  const Case kCases[] = {
      {"whole sector", 0, 0, 0, 1, 1, 256, 256, 0x11},
      {"long sector, cut at maxLength", 0, 0, 0, 2, 1, 256, 256, 0x22},
      {"long sector, all of it", 0, 0, 0, 2, 1, 1000, 300, 0x22},
      {"short sector", 0, 0, 0, 3, 1, 256, 100, 0x33},
      {"past a 64 KiB record", 0, 0, 0, 5, 1, 256, 256, 0x55},
      {"N must match", 0, 0, 0, 6, 1, 256, 0, 0},
      {"other N", 0, 0, 0, 6, 2, 512, 256, 0x66},
      {"C must match", 0, 1, 0, 1, 1, 256, 0, 0},
      {"H must match", 0, 0, 1, 1, 1, 256, 0, 0},
      {"absent ID", 0, 0, 0, 9, 1, 256, 0, 0},
      {"maxLength 0", 0, 0, 0, 1, 1, 0, 0, 0},
      {"absent track", 1, 0, 0, 1, 1, 256, 0, 0},
      {"track index 2", 2, 1, 0, 1, 1, 256, 256, 0x77},
      {"track index past the table", 164, 0, 0, 1, 1, 256, 0, 0},
      {"negative track index", -1, 0, 0, 1, 1, 256, 0, 0},
      {"R is a byte: 257 is not 1", 0, 0, 0, 257, 1, 256, 0, 0},
      {"R 0", 0, 0, 0, 0, 1, 256, 256, 0x10},
      {"R is a byte: 256 is not 0", 0, 0, 0, 256, 1, 256, 0, 0},
      {"negative R", 0, 0, 0, -1, 1, 256, 0, 0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    std::memset(buf_, 0, sizeof buf_);
    ASSERT_EQ(t.want, image_.ReadSector(t.track, t.c, t.h, t.r, t.n, buf_, t.maxLength));
    for (int i = 0; i < t.want; ++i) ASSERT_EQ(t.fill, buf_[i]) << i;
    EXPECT_EQ(0, buf_[t.want]);
  }
}

TEST_F(DiskImageTest, RecordCountEndsTheSearch) {
  struct Case {
    const char* what;
    std::vector<int> counts;  // record count of records R 1, 2, 3
    int r;
    int want;
  };
  const Case kCases[] = {
      {"count 0 never matches", {0, 3, 3}, 1, 0},
      {"count 0 ends the walk", {3, 0, 3}, 3, 0},
      {"count 1 that does not match ends at once", {1, 3, 3}, 2, 0},
      {"count 1 that matches", {1, 3, 3}, 1, 256},
      {"walk ends after the count's worth of records", {2, 2, 2}, 3, 0},
      {"each record's own count decides", {9, 9, 9}, 3, 256},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    Image image;
    image.tracks.resize(1);
    for (int r = 1; r <= 3; ++r) {
      Sector sector = MakeSector(0, 0, r, 1, 256, static_cast<unsigned char>(r));
      sector.recordCount = t.counts[r - 1];
      image.tracks[0].sectors.push_back(sector);
    }
    OpenAndSelect(Build(image));
    EXPECT_EQ(t.want, image_.ReadSector(0, 0, 0, t.r, 1, buf_, 256));
  }
}

// Record counts are u16: once a walk has passed 65,535 records without its
// count ending the track, it is running through garbage and stops. The
// 65,535th record is still read; the 65,536th is not.
TEST_F(DiskImageTest, RecordWalkEndsAfterTheLargestRecordCount) {
  Image image;
  image.tracks.resize(1);
  std::vector<Sector>& sectors = image.tracks[0].sectors;
  sectors.resize(65537);
  sectors[0].recordCount = 5;  // never i + 1 where the walk stands
  for (size_t i = 1; i < sectors.size(); ++i) sectors[i].recordCount = 1;
  sectors[65534] = MakeSector(0, 0, 2, 1, 256, 0x60);
  sectors[65534].recordCount = 1;
  sectors[65535] = MakeSector(0, 0, 3, 1, 256, 0x70);
  sectors[65535].recordCount = 1;
  OpenAndSelect(Build(image));
  EXPECT_EQ(256, image_.ReadSector(0, 0, 0, 2, 1, buf_, 256));
  EXPECT_EQ(0x60, buf_[0]);
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 3, 1, buf_, 256));
}

// A count of 300 lets the walk reach record 300; a count read as one byte
// (44) would end it early.
TEST_F(DiskImageTest, RecordCountsAboveAByte) {
  Image image;
  image.tracks.resize(1);
  for (int i = 0; i < 300; ++i)
    image.tracks[0].sectors.push_back(MakeSector(0, 0, i % 256, 1, 1, 0));
  image.tracks[0].sectors[299] = MakeSector(1, 0, 5, 1, 1, 0x99);
  OpenAndSelect(Build(image));
  EXPECT_EQ(1, image_.ReadSector(0, 1, 0, 5, 1, buf_, 256));
  EXPECT_EQ(0x99, buf_[0]);
}

// The last track index and the largest size code work; one past either
// does not.
TEST_F(DiskImageTest, LastTrackIndexAndLargestSizeCode) {
  Image image;
  image.tracks.resize(164);
  image.tracks[163].sectors = {MakeSector(81, 1, 1, 23, 16, 0x23),
                               MakeSector(81, 1, 1, 24, 16, 0x24)};
  OpenAndSelect(Build(image));
  EXPECT_EQ(16, image_.ReadSectors(163, 81, 1, 1, 23, buf_, 16));
  EXPECT_EQ(0x23, buf_[15]);
  EXPECT_EQ(16, image_.ReadSector(163, 81, 1, 1, 24, buf_, 16));
  EXPECT_EQ(0, image_.ReadSectors(163, 81, 1, 1, 24, buf_, 16));
  EXPECT_EQ(0, image_.ReadSector(164, 81, 1, 1, 23, buf_, 16));
  EXPECT_EQ(0, image_.ListSectorIds(164, buf_, 64));
}

TEST_F(DiskImageTest, ReadSectorsCountsOnlyWholeChunks) {
  Image image;
  image.tracks.resize(1);
  image.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11), MakeSector(0, 0, 2, 1, 256, 0x22),
                             MakeSector(0, 0, 3, 1, 100, 0x33)};
  OpenAndSelect(Build(image));
  EXPECT_EQ(0, image_.ReadSectors(0, 0, 0, 1, 1, buf_, 0));
  EXPECT_EQ(300, image_.ReadSectors(0, 0, 0, 1, 1, buf_, 300));
  EXPECT_EQ(0x22, buf_[299]);
  EXPECT_EQ(0, buf_[300]);
  // The short third sector stops the run; its bytes are there, uncounted.
  EXPECT_EQ(512, image_.ReadSectors(0, 0, 0, 1, 1, buf_, 768));
  EXPECT_EQ(0x33, buf_[512 + 99]);
  EXPECT_EQ(0, buf_[512 + 100]);
  EXPECT_EQ(0, image_.ReadSectors(0, 0, 0, 1, 24, buf_, 256));
  EXPECT_EQ(0, image_.ReadSectors(0, 0, 0, 1, -1, buf_, 256));
}

TEST_F(DiskImageTest, TrackTableEntriesBoundedByTheImageSize) {
  struct Case {
    const char* what;
    int64_t imageSize;  // the track's records start at 688
    int64_t entry;
    int want;
  };
  const Case kCases[] = {
      {"entry inside the image", 688 + 272, 688, 256},
      {"entry equal to the image size", 688, 688, 256},
      {"entry past the image size", 687, 688, 0},
      {"negative entry", 688 + 272, -16, 0},
      {"entry of 0x80000000", 688 + 272, 0x80000000LL, 0},
      {"negative image size", -1, 688, 0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    Image image;
    image.tracks.resize(1);
    image.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11)};
    image.imageSize = t.imageSize;
    image.trackOffsets = {{0, t.entry}};
    OpenAndSelect(Build(image));
    EXPECT_EQ(t.want, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  }
}

TEST_F(DiskImageTest, ImageChain) {
  Image first, second, third;
  first.name = "FIRST";
  second.name = "SECOND";
  third.name = "THIRD";
  second.mediaType = 0x20;
  second.tracks.resize(1);
  second.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x42)};
  ASSERT_TRUE(OpenBytes(Build({first, second, third})));
  EXPECT_EQ(3, image_.GetImageCount());

  ASSERT_TRUE(image_.SelectImage(1));
  EXPECT_STREQ("SECOND", image_.GetImageName());
  EXPECT_EQ(0x20, image_.GetMediaType());
  ASSERT_EQ(256, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  EXPECT_EQ(0x42, buf_[0]);
  ASSERT_TRUE(image_.SelectImage(2));
  EXPECT_STREQ("THIRD", image_.GetImageName());
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));

  for (int index : {3, -1}) {
    EXPECT_FALSE(image_.SelectImage(index));
    EXPECT_STREQ("", image_.GetImageName());
    EXPECT_EQ(-1, image_.GetMediaType());
  }
}

TEST_F(DiskImageTest, ChainWalkLimits) {
  Image image;
  image.tracks.resize(1);
  image.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11)};
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;  // image size field of each image
    int want;
  };
  const Case kCases[] = {
      {"size 0 repeats the first image", {0}, 64},
      {"size past the end of the file", {100000}, 1},
      {"negative next offset", {-1}, 1},
      {"next offset past 2^31-1", {960, 0x7FFFFFFF}, 2},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    std::vector<Image> images;
    for (int64_t size : t.sizes) {
      images.push_back(image);
      images.back().imageSize = size;
    }
    ASSERT_TRUE(OpenBytes(Build(images)));
    EXPECT_EQ(t.want, image_.GetImageCount());
    if (t.sizes[0] == 0) {
      ASSERT_TRUE(image_.SelectImage(63));
      // Every non-zero track entry exceeds an image size of 0.
      EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
    }
  }
}

// An image may start at 2^31 - 1 but not at 2^31: sparse files hold the
// headers at those offsets.
TEST_F(DiskImageTest, ChainStopsBeforeTwoToTheThirtyFirst) {
  struct Header {
    int64_t offset, imageSize;
  };
  const std::vector<Header> kChains[] = {
      {{0, 0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF}},
      {{0, 0x40000000}, {0x40000000, 0x40000000}, {0x80000000LL, 688}},
  };
  for (const std::vector<Header>& chain : kChains) {
    SCOPED_TRACE(chain.size());
    RemoveFile(path_);
    for (size_t i = 0; i < chain.size(); ++i) {
      Image image;
      image.name = "IMAGE " + std::to_string(i);
      image.imageSize = chain[i].imageSize;
      Bytes header = Build(image);
      ASSERT_TRUE(WriteAt(path_, chain[i].offset, header.data(), 688));
    }
    ASSERT_TRUE(image_.Open(path_.c_str()));
    EXPECT_EQ(2, image_.GetImageCount());
    ASSERT_TRUE(image_.SelectImage(1));
    EXPECT_STREQ("IMAGE 1", image_.GetImageName());
    image_.Open(nullptr);
    RemoveFile(path_);
  }
}

// A negative entry of a later image would point back into the records of
// an earlier one; it reads nothing.
TEST_F(DiskImageTest, NegativeTrackEntryReadsNothingOfAnEarlierImage) {
  Image first;
  first.tracks.resize(1);
  first.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11)};
  Image second = first;
  const int64_t secondStart = 688 + 272;
  second.trackOffsets = {{0, 688 - secondStart}};  // the first image's record
  OpenAndSelect(Build({first, second}));
  EXPECT_EQ(256, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  ASSERT_TRUE(image_.SelectImage(1));
  EXPECT_EQ(0, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  EXPECT_EQ(0, image_.ListSectorIds(0, buf_, 64));
}

TEST_F(DiskImageTest, NameIsAtMostSixteenBytes) {
  Image image;
  image.name = "ABCDEFGHIJKLMNOPQRS";  // the builder stores 16 bytes
  Bytes bytes = Build(image);
  bytes[0x10] = 'X';  // a reserved byte, never part of the name
  OpenAndSelect(bytes);
  EXPECT_STREQ("ABCDEFGHIJKLMNOP", image_.GetImageName());
}

// Every getter after every change of state, in one run of one reader.
TEST_F(DiskImageTest, States) {
  Image first = StandardDisk("FIRST");
  first.mediaType = 0x10;
  first.writeProtect = 0x10;
  Image second = StandardDisk("SECOND");
  second.mediaType = 0x20;
  Bytes chain = Build({first, second});
  const int size = static_cast<int>(chain.size() / 2);
  testsupport::WriteFile(path_, chain);
  const std::string directory = dir_.path();

  struct Step {
    const char* what;
    std::function<bool()> action;
    bool result;
    int count;
    const char* name;
    int size, mediaType, writeProtect;
    int readBytes;  // ReadSector of track 0, R 1
  } steps[] = {
      {"constructed", [] { return true; }, true, 0, "", 0, -1, -1, 0},
      {"select, closed", [&] { return image_.SelectImage(0); }, false, 0, "", 0, -1, -1, 0},
      {"close, closed", [&] { return image_.Open(nullptr); }, true, 0, "", 0, -1, -1, 0},
      {"open", [&] { return image_.Open(path_.c_str()); }, true, 2, "", 0, -1, -1, 0},
      {"select 1", [&] { return image_.SelectImage(1); }, true, 2, "SECOND", size, 0x20, 0, 256},
      {"select 2", [&] { return image_.SelectImage(2); }, false, 2, "", 0, -1, -1, 0},
      {"select 0", [&] { return image_.SelectImage(0); }, true, 2, "FIRST", size, 0x10, 0x10, 256},
      {"close", [&] { return image_.Open(nullptr); }, true, 0, "FIRST", 0, -1, -1, 0},
      {"select after close", [&] { return image_.SelectImage(0); }, false, 0, "FIRST", 0, -1, -1, 0},
      {"close again", [&] { return image_.Open(nullptr); }, true, 0, "FIRST", 0, -1, -1, 0},
      {"open fails", [&] { return image_.Open(directory.c_str()); }, false, 0, "", 0, -1, -1, 0},
      {"open again", [&] { return image_.Open(path_.c_str()); }, true, 2, "", 0, -1, -1, 0},
      {"select -1", [&] { return image_.SelectImage(-1); }, false, 2, "", 0, -1, -1, 0},
      {"select 1 again", [&] { return image_.SelectImage(1); }, true, 2, "SECOND", size, 0x20, 0, 256},
      // A stream opens as its path does, leaving nothing selected.
      {"open a stream", [&] { return image_.OpenStream(OpenFile(path_, "rb")); }, true, 2, "", 0,
       -1, -1, 0},
      {"select 0 of the stream", [&] { return image_.SelectImage(0); }, true, 2, "FIRST", size,
       0x10, 0x10, 256},
      {"open no stream", [&] { return image_.OpenStream(nullptr); }, false, 0, "", 0, -1, -1, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.result, step.action());
    EXPECT_EQ(step.count, image_.GetImageCount());
    EXPECT_STREQ(step.name, image_.GetImageName());
    EXPECT_EQ(step.size, image_.GetImageSize());
    EXPECT_EQ(step.mediaType, image_.GetMediaType());
    EXPECT_EQ(step.writeProtect, image_.GetWriteProtect());
    EXPECT_EQ(step.readBytes, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
    EXPECT_EQ(step.readBytes / 16, image_.ListSectorIds(0, buf_, 16));
    EXPECT_EQ(0, image_.GetReadError());
  }
}

// The record a lookup reads, and a track's records as the listing walks
// them, at literal offsets: the first image's header ends at 688, and
// each record is 16 bytes of header and its data.
TEST_F(DiskImageTest, SectorRecordsAtTheirOffsets) {
  Image image;
  image.tracks.resize(2);
  image.tracks[1].sectors = {MakeSector(0, 1, 7, 1, 100, 0x11), MakeSector(0, 1, 8, 2, 300, 0x22),
                             MakeSector(0, 1, 7, 1, 50, 0x33)};  // a second R 7
  image.tracks[1].sectors[1].density = 0x40;
  image.tracks[1].sectors[1].deleted = 0x10;
  image.tracks[1].sectors[1].status = 0xB0;
  Bytes bytes = Build({StandardDisk("FIRST"), image});
  ASSERT_TRUE(OpenBytes(bytes));
  ASSERT_TRUE(image_.SelectImage(1));
  const int64_t start = image_.GetImageOffset(1);
  EXPECT_EQ(static_cast<int64_t>(bytes.size() - (688 + 3 * 16 + 450)), start);
  EXPECT_EQ(0, image_.GetImageOffset(0));
  EXPECT_EQ(-1, image_.GetImageOffset(2));
  EXPECT_EQ(688, image_.GetTrackEntry(1));
  EXPECT_EQ(0, image_.GetTrackEntry(0));
  EXPECT_EQ(0, image_.GetTrackEntry(164));

  SectorRecord record;
  ASSERT_TRUE(image_.FindSector(1, 0, 1, 7, 1, &record));  // the first R 7
  EXPECT_EQ(start + 688 + 16, record.dataPosition);
  EXPECT_EQ(100, record.dataLength);
  ASSERT_TRUE(image_.FindSector(1, 0, 1, 8, 2, &record));
  EXPECT_EQ(start + 688 + 16 + 100 + 16, record.dataPosition);
  EXPECT_EQ(300, record.dataLength);
  EXPECT_EQ(0x40, record.density);
  EXPECT_EQ(0x10, record.deleted);
  EXPECT_EQ(0xB0, record.status);
  EXPECT_FALSE(image_.FindSector(1, 0, 1, 8, 1, &record));
  EXPECT_FALSE(image_.FindSector(0, 0, 0, 1, 1, &record));
  unsigned char data[4];
  EXPECT_EQ(4, image_.ReadData(start + 688 + 16 + 100 + 16, data, 4));
  EXPECT_EQ(0x22, data[0]);
  EXPECT_EQ(2, image_.ReadData(static_cast<int64_t>(bytes.size()) - 2, data, 4));

  SectorRecord records[3];
  ASSERT_EQ(2, image_.ListSectorRecords(1, records, 2));
  EXPECT_EQ(8, records[1].r);
  EXPECT_EQ(2, records[1].n);
  EXPECT_EQ(0xB0, records[1].status);
  ASSERT_EQ(3, image_.ListSectorRecords(1, records, 3));
  EXPECT_EQ(start + 688 + 3 * 16 + 400, records[2].dataPosition);
  EXPECT_EQ(50, records[2].dataLength);
  EXPECT_EQ(3, image_.CountSectorRecords(1));
  EXPECT_EQ(0, image_.CountSectorRecords(0));
}

TEST_F(DiskImageTest, UnreadableInputsDoNotOpen) {
  EXPECT_FALSE(image_.Open((dir_ / "missing.d88").c_str()));
  EXPECT_FALSE(image_.Open(dir_.path().c_str()));  // a directory
  EXPECT_EQ(0, image_.GetImageCount());
  EXPECT_FALSE(image_.SelectImage(0));
}

TEST_F(DiskImageTest, FilesShorterThanAHeaderOpenEmpty) {
  for (size_t length : {0, 1, 687}) {
    SCOPED_TRACE(length);
    Bytes bytes = Build(StandardDisk());
    bytes.resize(length);
    ASSERT_TRUE(OpenBytes(bytes));
    EXPECT_EQ(0, image_.GetImageCount());
    EXPECT_FALSE(image_.SelectImage(0));
    EXPECT_EQ(0, image_.ReadSectors(0, 0, 0, 1, 1, buf_, 256));
  }
}

// Cuts a two-track disk at every length: a read returns exactly the bytes
// of the sector that the file still holds, and never more.
TEST_F(DiskImageTest, TruncatedAtEveryLength) {
  Image image;
  image.tracks.resize(2);
  image.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11), MakeSector(0, 0, 2, 1, 256, 0x22)};
  image.tracks[1].sectors = {MakeSector(0, 1, 1, 1, 256, 0x33)};
  const Bytes whole = Build(image);
  struct Wanted {
    int track, h, r;
    size_t dataStart;
  };
  const Wanted kSectors[] = {
      {0, 0, 1, 688 + 16}, {0, 0, 2, 688 + 272 + 16}, {1, 1, 1, 688 + 544 + 16}};
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(OpenBytes(Bytes(whole.begin(), whole.begin() + length)));
    if (length < 688) {
      ASSERT_FALSE(image_.SelectImage(0));
      continue;
    }
    ASSERT_TRUE(image_.SelectImage(0));
    for (const Wanted& s : kSectors) {
      int want = 0;
      if (length > s.dataStart)
        want = static_cast<int>(std::min<size_t>(256, length - s.dataStart));
      ASSERT_EQ(want, image_.ReadSector(s.track, 0, s.h, s.r, 1, buf_, 256));
      ASSERT_EQ(want == 256 ? 256 : 0, image_.ReadSectors(s.track, 0, s.h, s.r, 1, buf_, 256));
    }
    // A record is listed once its 16-byte header is whole.
    int headers = (length >= 688 + 16) + (length >= 688 + 272 + 16);
    ASSERT_EQ(4 * headers, image_.ListSectorIds(0, buf_, 64));
  }
}

TEST_F(DiskImageTest, ListSectorIdsInContainerOrder) {
  Image image;
  image.tracks.resize(4);
  const int kOrder[] = {1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 8, 16};
  for (int r : kOrder) image.tracks[0].sectors.push_back(MakeSector(5, 1, r, 1, 256, 0));
  image.tracks[1].sectors = {MakeSector(0, 0, 1, 1, 256, 0), MakeSector(0, 0, 2, 1, 256, 0)};
  image.tracks[1].sectors[0].recordCount = 1;
  // Record count 0 does not stop the listing; the end of the file does.
  image.tracks[3].sectors = {MakeSector(7, 0, 1, 3, 10, 0), MakeSector(7, 0, 2, 3, 10, 0),
                             MakeSector(7, 0, 3, 3, 10, 0)};
  for (Sector& sector : image.tracks[3].sectors) sector.recordCount = 0;
  OpenAndSelect(Build(image));

  Bytes all;
  for (int r : kOrder) all.insert(all.end(), {5, 1, static_cast<unsigned char>(r), 1});
  struct Case {
    const char* what;
    int track, outLength;
    int want;
  };
  const Case kCases[] = {
      {"whole track", 0, 64, 64},
      {"room to spare", 0, 100, 64},
      {"first ten", 0, 40, 40},
      {"whole entries only", 0, 42, 40},
      {"no room for one", 0, 3, 0},
      {"record count 1", 1, 64, 4},
      {"absent track", 2, 64, 0},
      {"count 0, to the file's end", 3, 64, 12},
      {"count 0, to the buffer's end", 3, 8, 8},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    std::memset(buf_, 0xAA, 128);
    ASSERT_EQ(t.want, image_.ListSectorIds(t.track, buf_, t.outLength));
    if (t.track == 0) {
      EXPECT_EQ(Bytes(all.begin(), all.begin() + t.want), Bytes(buf_, buf_ + t.want));
    }
    EXPECT_EQ(0xAA, buf_[t.want]);
  }
  ASSERT_EQ(12, image_.ListSectorIds(3, buf_, 64));
  EXPECT_EQ((Bytes{7, 0, 1, 3, 7, 0, 2, 3, 7, 0, 3, 3}), Bytes(buf_, buf_ + 12));
}

// Containers written by another D88 implementation.
TEST_F(DiskImageTest, RealDisks) {
  struct Case {
    const char* file;
    const char* name;
    int sectorsPresent;
  };
  const Case kCases[] = {
      {"legacy89diskkit_phase2_test.d88", "PHASE2 TEST", 1280},
      {"legacy89diskkit_test_improved.d88", "IMPROVED DISK", 1280},
      {"legacy89diskkit_test_truncated.d88", "TEST DISK", 1265},  // cut in track 79
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.file);
    std::string path = std::string(REALDISKS_DIR) + "/" + t.file;
    ASSERT_TRUE(image_.Open(path.c_str()));
    ASSERT_EQ(1, image_.GetImageCount());
    ASSERT_TRUE(image_.SelectImage(0));
    EXPECT_STREQ(t.name, image_.GetImageName());
    EXPECT_EQ(0, image_.GetMediaType());
    int present = 0;
    for (int track = 0; track < 80; ++track) {
      for (int r = 1; r <= 16; ++r) {
        present += image_.ReadSector(track, track / 2, track % 2, r, 1, buf_, 256) == 256;
      }
    }
    EXPECT_EQ(t.sectorsPresent, present);
  }
}

}  // namespace

namespace {

// Lookups answered from an earlier walk of the track give what a fresh
// walk from its first record gives, wherever that is hardest to get right.
TEST_F(DiskImageTest, RememberedWalksAnswerAsFreshWalks) {
  Image image;
  image.tracks.resize(4);
  std::vector<Sector>& walk = image.tracks[0].sectors;
  walk = {MakeSector(0, 0, 1, 1, 256, 'a'), MakeSector(0, 0, 2, 1, 256, 'b'),
          MakeSector(0, 0, 1, 1, 256, 'c'),  // the same ID again: the first wins
          MakeSector(0, 0, 3, 2, 256, 'd'),  // N differs
          MakeSector(0, 1, 3, 1, 256, 'e'),  // H differs
          MakeSector(0, 0, 4, 1, 256, 'f'),  // its count ends the walk
          MakeSector(0, 0, 5, 1, 256, 'g')};
  for (Sector& sector : walk) sector.recordCount = 9;
  walk[5].recordCount = 6;
  image.trackOffsets = {{1, 0x2B0}};  // track index 1 shares track 0
  image.tracks[2].sectors = {MakeSector(0, 0, 1, 1, 256, 'h'), MakeSector(0, 0, 2, 1, 256, 'i'),
                             MakeSector(0, 0, 3, 1, 256, 'j')};
  image.tracks[2].sectors[1].recordCount = 0;  // ends the walk part-way
  image.tracks[3].sectors = {MakeSector(0, 0, 1, 1, 256, 'k')};
  Bytes bytes = Build(image);
  bytes.resize(bytes.size() - 100);  // the last sector's data is cut short
  OpenAndSelect(bytes);

  struct Read {
    int trackIndex, h, r, n;
    int want;
    char fill;
  };
  const Read kReads[] = {
      {0, 0, 1, 1, 256, 'a'}, {0, 0, 3, 2, 256, 'd'}, {0, 1, 3, 1, 256, 'e'},
      {0, 0, 3, 1, 0, 0},     {0, 0, 4, 1, 256, 'f'}, {0, 0, 5, 1, 0, 0},
      {1, 0, 1, 1, 256, 'a'}, {0, 0, 2, 1, 256, 'b'}, {1, 1, 3, 1, 256, 'e'},
      {2, 0, 2, 1, 0, 0},     {2, 0, 3, 1, 0, 0},     {2, 0, 1, 1, 256, 'h'},
      {3, 0, 1, 1, 156, 'k'}, {0, 0, 1, 1, 256, 'a'}, {3, 0, 1, 1, 156, 'k'},
  };
  for (const Read& t : kReads) {
    SCOPED_TRACE(testing::Message()
                 << "track " << t.trackIndex << " H " << t.h << " R " << t.r << " N " << t.n);
    std::memset(buf_, 0, 256);
    ASSERT_EQ(t.want, image_.ReadSector(t.trackIndex, 0, t.h, t.r, t.n, buf_, 256));
    if (t.want > 0) {
      EXPECT_EQ(t.fill, buf_[0]);
      EXPECT_EQ(t.fill, buf_[t.want - 1]);
      EXPECT_EQ(0, buf_[t.want]);
    }
  }

  // A reopened container is walked again.
  walk[0].data.assign(256, 'z');
  ASSERT_TRUE(image_.Open(nullptr));
  OpenAndSelect(Build(image));
  ASSERT_EQ(256, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  EXPECT_EQ('z', buf_[0]);
}

// More tracks than the reader remembers, read twice over in turn.
TEST_F(DiskImageTest, ForgottenWalksAreWalkedAgain) {
  OpenAndSelect(Build(StandardDisk()));
  for (int round = 0; round < 2; ++round) {
    for (int t = 0; t < 40; ++t) {
      SCOPED_TRACE(t);
      ASSERT_EQ(256, image_.ReadSector(t, t / 2, t % 2, 16 - t % 16, 1, buf_, 256));
      EXPECT_EQ(SectorPattern(t, 16 - t % 16), Bytes(buf_, buf_ + 256));
    }
  }
}

// One walk notes the other keys it passes: after a lookup of one, a key it
// passed is answered from the note, even once the file no longer says so
// (its header rewritten behind the reader's back); and a track of more keys
// than the notes hold still answers every key as a fresh walk would.
TEST_F(DiskImageTest, AWalkNotesTheOtherKeysItPasses) {
  Image image;
  image.tracks.resize(3);
  // A long third record puts track index 2 out of the reader's window.
  image.tracks[0].sectors = {MakeSector(0, 0, 1, 1, 256, 0x11), MakeSector(0, 1, 1, 1, 256, 0x22),
                             MakeSector(0, 3, 1, 1, 65000, 0x33)};
  image.tracks[2].sectors = {MakeSector(1, 0, 1, 1, 256, 0x44)};
  image.trackOffsets = {{1, 688}};  // track index 1 shares track index 0's records
  testsupport::WriteFile(path_, Build(image));
  ASSERT_TRUE(image_.Open(path_.c_str()));
  ASSERT_TRUE(image_.SelectImage(0));
  ASSERT_EQ(256, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  const unsigned char nine = 9;  // the second record's R, at 688 + 272 + 2
  ASSERT_TRUE(WriteAt(path_, 688 + 272 + 2, &nine, 1));
  ASSERT_EQ(256, image_.ReadSector(2, 1, 0, 1, 1, buf_, 256));  // the window moves away
  ASSERT_EQ(256, image_.ReadSector(1, 0, 1, 1, 1, buf_, 256));
  EXPECT_EQ(0x22, buf_[0]);
  EXPECT_EQ(0, image_.ReadSector(1, 0, 1, 9, 1, buf_, 256));  // not what a fresh walk finds

  // A key met before the one asked for is not noted: its first record
  // came before, and a later one is not what a fresh walk finds.
  Image order;
  order.tracks.resize(1);
  order.tracks[0].sectors = {MakeSector(0, 1, 5, 1, 256, 0xAA), MakeSector(0, 0, 1, 1, 256, 0x11),
                             MakeSector(0, 1, 5, 1, 256, 0xBB)};
  OpenAndSelect(Build(order));
  ASSERT_EQ(256, image_.ReadSector(0, 0, 0, 1, 1, buf_, 256));
  ASSERT_EQ(256, image_.ReadSector(0, 0, 1, 5, 1, buf_, 256));
  EXPECT_EQ(0xAA, buf_[0]);

  Image many;
  many.tracks.resize(1);
  for (int h = 0; h < 20; ++h)
    many.tracks[0].sectors.push_back(MakeSector(0, h, 1, 1, 256, static_cast<unsigned char>(h + 1)));
  OpenAndSelect(Build(many));
  for (int round = 0; round < 2; ++round) {
    for (int h = 0; h < 20; ++h) {
      SCOPED_TRACE(h);
      ASSERT_EQ(256, image_.ReadSector(0, 0, h, 1, 1, buf_, 256));
      EXPECT_EQ(h + 1, buf_[255]);
    }
  }
}

// Bytes in memory open as the file of those bytes does, and an open in
// memory forgets what was open before, as Open does: the selection, the
// name, the raw size.
TEST_F(DiskImageTest, OpensBytesInMemory) {
  Image disk = StandardDisk("IN MEMORY");
  disk.mediaType = 0x10;
  Bytes bytes = Build({disk, StandardDisk("SECOND")});
  DiskImage memory;
  ASSERT_TRUE(memory.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
  EXPECT_EQ(2, memory.GetImageCount());
  EXPECT_EQ(nullptr, memory.GetStream());
  ASSERT_TRUE(memory.SelectImage(0));
  EXPECT_STREQ("IN MEMORY", memory.GetImageName());
  EXPECT_EQ(0x10, memory.GetMediaType());
  unsigned char sector[256];
  ASSERT_EQ(256, memory.ReadSector(10, 5, 0, 5, 1, sector, 256));
  EXPECT_EQ(Text(SectorPattern(10, 5)), Text(Bytes(sector, sector + 256)));

  ASSERT_TRUE(memory.OpenMemory(bytes.data(), 100));  // no whole header
  EXPECT_EQ(0, memory.GetImageCount());
  EXPECT_STREQ("", memory.GetImageName());
  EXPECT_EQ(-1, memory.GetMediaType());

  for (int64_t size : {0, 1}) {  // a raw image of no byte, or of one, is one image
    ASSERT_TRUE(memory.OpenRawMemory(bytes.data(), size));
    EXPECT_EQ(size, memory.GetRawSize());
    EXPECT_TRUE(memory.SelectImage(0));
  }
  ASSERT_TRUE(memory.OpenRawMemory(bytes.data(), 5000));
  ASSERT_TRUE(memory.SelectImage(0));
  EXPECT_EQ(5000, memory.GetRawSize());
  ASSERT_TRUE(memory.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
  EXPECT_FALSE(memory.IsRaw());
  EXPECT_EQ(-1, memory.GetRawSize());
  EXPECT_EQ(-1, memory.GetMediaType());
  EXPECT_EQ(0, memory.ReadSector(10, 5, 0, 5, 1, sector, 256));  // nothing selected
}

}  // namespace
