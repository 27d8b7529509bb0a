// The extraction's rules in memory: each case a builder disk opened from
// its bytes, extracted into a memory directory, and its lines and files
// compared with what the builder's description says they hold.
#include "common/extractor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/extraction_check.h"
#include "testsupport/d88_builder.h"
#include "testsupport/expected_run.h"
#include "testsupport/memory_directory.h"

namespace {

using namespace testsupport;

Extractor extractor;  // as the program keeps it: one, reused

class ExtractorTest : public ::testing::Test {
 protected:
  // Opens container from memory and extracts image index of it into
  // directory_; true when every read and file succeeded.
  bool Extract(const Bytes& container, int index = 0) {
    container_ = container;
    EXPECT_TRUE(image_.OpenMemory(container_.data(), static_cast<int64_t>(container_.size())));
    return ExtractOpen(index);
  }
  bool ExtractOpen(int index = 0, bool listOnly = false) {
    directory_.files.clear();
    directory_.order.clear();
    Output output(nullptr, directory_, listOnly);
    bool read = extractor.Read(image_, index);
    bool written = extractor.Write(output);
    lines_ = OutputLines(extractor.Outputs());
    return read && written;
  }
  Files Written() const {
    Files files;
    for (const auto& [name, bytes] : directory_.files) files[name] = Text(bytes);
    return files;
  }

  Bytes container_;
  DiskImage image_;
  MemoryDirectory directory_{"out/"};
  std::string lines_;
};

TEST_F(ExtractorTest, RecordEdges) {
  Image image = StandardDisk();
  PutRecord(image, 0, 16383);          // longest written
  PutRecord(image, 20 * 4096, 16384);  // too long: skipped
  // Overlapping: a start byte at the head of a slot inside a record.
  PutRecord(image, 40 * 4096, 600);
  PutDiskBytes(image, 40 * 4096 + 256, {0x01});
  // Runs to the end of the disk with only four marks: skipped.
  PutDiskBytes(image, 79 * 4096 + 14 * 256, {0x01, 0xFD, 0xFD, 0xFD, 0xFD});
  ASSERT_TRUE(Extract(Build(image)));

  EXPECT_EQ(std::string("ZD000 trk=01 sec= 1 size=16383\n"
                        "ZD001 trk=41 sec= 1 size= 600\n"
                        "ZD002 trk=41 sec= 2 size= 344\n") +
                kFixedLines,
            lines_);
  std::string disk = LoadedBytes(image);
  Files files = Written();
  EXPECT_EQ(disk.substr(0, 16383), files["ZD000"]);
  EXPECT_EQ(disk.substr(40 * 4096, 600), files["ZD001"]);
  EXPECT_EQ(disk.substr(40 * 4096 + 256, 344), files["ZD002"]);
  EXPECT_EQ(12u, files.size());
  EXPECT_EQ(3, extractor.Outputs().records);
  // Written in the order of their lines.
  std::string written;
  for (const std::string& name : directory_.order) written += name + "\n";
  EXPECT_EQ("ZD000\nZD001\nZD002\n" + std::string(kFixedLines), written);
}

// A record whose fifth mark is the loaded disk's last byte is the disk's
// last record; the bytes of track index 80 on are never loaded.
TEST_F(ExtractorTest, ARecordEndingAtTheDisksLastByte) {
  Image image = StandardDisk();
  PutRecord(image, 79 * 4096 + 15 * 256, 256);
  image.tracks.push_back(StandardTrack(80));
  ASSERT_TRUE(Extract(Build(image)));
  EXPECT_EQ(std::string("ZD000 trk=80 sec=16 size= 256\n") + kFixedLines, lines_);
  EXPECT_EQ(LoadedBytes(image).substr(79 * 4096 + 15 * 256), Written()["ZD000"]);

  image = StandardDisk();
  PutRecord(image, 79 * 4096 + 15 * 256, 256);
  At(image, 79, 16).data.pop_back();  // its last mark not loaded: no record
  ASSERT_TRUE(Extract(Build(image)));
  EXPECT_EQ(kFixedLines, lines_);
}

TEST_F(ExtractorTest, ThousandsOfRecordsGetWiderNames) {
  Image image = StandardDisk();
  for (int slot = 0; slot < 1280; ++slot) PutRecord(image, slot * 256, 6);
  ASSERT_TRUE(Extract(Build(image)));

  EXPECT_NE(std::string::npos, lines_.find("\nZD999 trk=63 sec= 8 size=   6\n"
                                           "ZD1000 trk=63 sec= 9 size=   6\n"));
  EXPECT_NE(std::string::npos, lines_.find("\nZD1279 trk=80 sec=16 size=   6\nVOICE.BIN\n"));
  Files files = Written();
  EXPECT_EQ(1280u + 9u, files.size());
  EXPECT_EQ(LoadedBytes(image).substr(1000 * 256, 6), files["ZD1000"]);
}

// A read that fails leaves whatever the staging area held: first the
// loaded disk, then the extracts written before.
TEST_F(ExtractorTest, MissingSectorsLeaveStaleBytes) {
  Image image = StandardDisk();
  At(image, 76, 16).r = 0x30;  // VOICE.BIN cannot start
  At(image, 76, 4).r = 0x31;   // DRIVER1.BIN cannot start
  At(image, 77, 15).r = 0x32;  // DRIVER2.BIN stops after two sectors
  ASSERT_TRUE(Extract(Build(image)));
  EXPECT_EQ(kFixedLines, lines_);

  std::string disk = LoadedBytes(image);
  Files files = Written();
  EXPECT_EQ(disk.substr(0, 1024), files["VOICE.BIN"]);
  EXPECT_EQ(disk.substr(0, 1024) + disk.substr(1024, 2048), files["DRIVER1.BIN"]);
  EXPECT_EQ(SectorBytes(image, {{77, 13}, {77, 14}}) + disk.substr(512, 512), files["DRIVER2.BIN"]);
  EXPECT_EQ(disk.substr(75 * 4096, 1792), files["DRIVER3.BIN"]);
  EXPECT_TRUE(extractor.Sectors().staleBytes);
}

// The short records are read over the start of the staging area, which
// then holds DRIVER3.BIN; with their sector missing, they are its bytes.
TEST_F(ExtractorTest, ShortRecordsWithoutTheirSectorRepeatDriver3) {
  Image image = StandardDisk();
  Files want = FixedFiles(image);
  At(image, 77, 5).r = 0x40;
  ASSERT_TRUE(Extract(Build(image)));
  std::string driver3 = want["DRIVER3.BIN"];
  for (int i = 0; i < 5; ++i) want["ZV00" + std::to_string(i)] = driver3.substr(24 * i, 24);
  EXPECT_EQ(want, Written());
}

// What the reads count, and whether the bytes left where sectors were not
// read are other than zero; --strict asks for every sector whole and
// clean.
TEST_F(ExtractorTest, SectorsCountedAndStaleBytes) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    int read;  // of the 1,308 asked
    int readErrors;
    bool staleBytes;
  } cases[] = {
      {"a well-formed disk", [](Image&) {}, 1308, 0, false},
      // The load's buffer is zero where nothing is read.
      {"a sector of the load missing", [](Image& i) { At(i, 10, 5).r = 99; }, 1296, 0, false},
      // The data of a short sector are in the buffer, not counted read.
      {"a short sector of the load", [](Image& i) { At(i, 10, 5).data.resize(100); }, 1296, 0,
       true},
      // VOICE.BIN's first sector missing: its bytes are the disk's first.
      {"VOICE.BIN's first sector missing", [](Image& i) { At(i, 76, 16).r = 99; }, 1303, 0,
       true},
      {"the same over a disk that starts with zeros",
       [](Image& i) {
         At(i, 76, 16).r = 99;
         for (int r = 1; r <= 4; ++r) FillSector(i, 0, r, "", 0x00);
       },
       1303, 0, false},
      // The short records keep 120 bytes of their sector: only those count.
      {"the short-record sector missing over 120 zeros",
       [](Image& i) {
         At(i, 77, 5).r = 99;
         FillSector(i, 75, 1, std::string(120, '\0'));
       },
       1295, 0, false},  // the load of track index 77 stops there too
      {"the short-record sector missing over 119 zeros",
       [](Image& i) {
         At(i, 77, 5).r = 99;
         FillSector(i, 75, 1, std::string(119, '\0'));
       },
       1295, 0, true},
      {"a read error in the load", [](Image& i) { At(i, 20, 3).status = 0xB0; }, 1308, 1, false},
      // DRIVER1.BIN's sectors are read twice: by the load and by the extract.
      {"a read error in DRIVER1.BIN", [](Image& i) { At(i, 76, 5).status = 0xB0; }, 1308, 2,
       false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk();
    t.damage(image);
    ASSERT_TRUE(Extract(Build(image)));
    const SectorCount& sectors = extractor.Sectors();
    EXPECT_TRUE(extractor.Selected());
    EXPECT_EQ(1308, sectors.asked);
    EXPECT_EQ(t.read, sectors.read);
    EXPECT_EQ(t.readErrors, sectors.readErrors);
    EXPECT_EQ(t.staleBytes, sectors.staleBytes);
    EXPECT_EQ(t.read == 1308 && t.readErrors == 0, extractor.ReadWholeAndClean());
    // The check judges the very same reads.
    EXPECT_EQ(extractor.ReadWholeAndClean(), CheckExtraction(image_, 0, nullptr));
  }
}

// An image that is not there: nothing selected, every file zero-filled,
// and --strict refuses; the check agrees.
TEST_F(ExtractorTest, NoImageGivesZeroFiles) {
  for (int index : {0, 1}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(Extract(index == 0 ? Bytes(687, 0x55) : Build(StandardDisk()), index));
    EXPECT_FALSE(extractor.Selected());
    EXPECT_EQ(0, extractor.Sectors().read);
    EXPECT_FALSE(extractor.ReadWholeAndClean());
    EXPECT_FALSE(CheckExtraction(image_, index, nullptr));
    EXPECT_EQ(kFixedLines, lines_);
    Files files = Written();
    EXPECT_EQ(9u, files.size());
    EXPECT_EQ(std::string(3072, '\0'), files["DRIVER1.BIN"]);
    EXPECT_EQ(std::string(24, '\0'), files["ZV004"]);
  }
}

// One extractor, one container after another: each run starts from zeros
// and its own counts, whatever the run before read.
TEST_F(ExtractorTest, EachReadStartsFromZeros) {
  Image full = StandardDisk();
  PutRecord(full, 0, 700);
  ASSERT_TRUE(Extract(Build(full)));
  ASSERT_EQ(1, extractor.Outputs().records);

  Image holed = StandardDisk();
  holed.tracks[0].sectors.clear();
  holed.tracks[0].sectors.push_back(MakeSector(5, 5, 5, 1, 256, 0x00));  // the track is there
  At(holed, 76, 16).r = 99;
  ASSERT_TRUE(Extract(Build(holed)));
  EXPECT_EQ(kFixedLines, lines_);  // no record from the disk before
  EXPECT_EQ(1308 - 16 - 1 - 4, extractor.Sectors().read);
  EXPECT_FALSE(extractor.Sectors().staleBytes);
  EXPECT_EQ(std::string(1024, '\0'), Written()["VOICE.BIN"]);
}

// Bytes opened as a raw image extract exactly as the D88 of the same disk.
TEST_F(ExtractorTest, ARawImageInMemory) {
  Image image = StandardDisk();
  PutRecord(image, 3 * 4096 + 4 * 256, 700);
  PutRecord(image, 76 * 4096 + 15 * 256, 600);
  ASSERT_TRUE(Extract(Build(image)));
  std::string d88Lines = lines_;
  Files d88Files = Written();

  container_ = BuildRaw(image);
  ASSERT_TRUE(image_.OpenRawMemory(container_.data(), static_cast<int64_t>(container_.size())));
  EXPECT_EQ(327680, image_.GetRawSize());
  ASSERT_TRUE(ExtractOpen());
  EXPECT_TRUE(extractor.ReadWholeAndClean());
  EXPECT_EQ(d88Lines, lines_);
  EXPECT_EQ(d88Files, Written());
}

// A file that cannot be written is said, with the directory's prefix and
// the reason, and the run goes on; the old file stays. A listing writes
// and cleans nothing; a run cleans once, before it writes.
TEST_F(ExtractorTest, FilesThatCannotBeWritten) {
  Image image = StandardDisk();
  PutRecord(image, 0, 6);
  container_ = Build(image);
  ASSERT_TRUE(image_.OpenMemory(container_.data(), static_cast<int64_t>(container_.size())));

  ASSERT_TRUE(ExtractOpen(0, true));
  EXPECT_EQ(std::string("ZD000 trk=01 sec= 1 size=   6\n") + kFixedLines, lines_);
  EXPECT_TRUE(directory_.files.empty());
  EXPECT_EQ(0, directory_.cleanups);

  directory_.failures["ZD000"] = EISDIR;
  directory_.failures["DRIVER2.BIN"] = ENOSPC;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ExtractOpen());
  EXPECT_EQ(
      "zelvorin: cannot write out/ZD000: Is a directory\n"
      "zelvorin: cannot write out/DRIVER2.BIN: No space left on device\n",
      testing::internal::GetCapturedStderr());
  EXPECT_EQ(1, directory_.cleanups);
  Files want = FixedFiles(image);
  want.erase("DRIVER2.BIN");
  EXPECT_EQ(want, Written());
  EXPECT_EQ("VOICE.BIN", directory_.order.front());
}

}  // namespace
