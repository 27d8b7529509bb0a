// The pack's rules, in memory: the edited files come from a MemorySource,
// the copy is verified through the plan laid over the container, and each
// case is one builder disk with one fault.
#include "pack/packer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/extraction.h"
#include "common/file_replacement.h"
#include "testsupport/d88_builder.h"
#include "testsupport/memory_directory.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

Packer packer;  // as the program keeps it: one, reused

// What zelvorin extracts from image index of image.
Extraction Extract(DiskImage& image, int index) {
  static Extractor extractor;
  Extraction extraction;
  EXPECT_TRUE(ExtractIntoMemory(extractor, image, index, &extraction));
  return extraction;
}

class PackerTest : public ::testing::Test {
 protected:
  // Opens container and extracts image index of it into files_.
  void Open(const Bytes& container, int index = 0) {
    WriteFile(dir_ / "in.d88", container);
    ASSERT_TRUE(image_.Open((dir_ / "in.d88").c_str()));
    index_ = index;
    extracted_ = Extract(image_, index);
    files_ = extracted_.files;
  }

  void Edit(const std::string& name, size_t offset, const std::string& bytes) {
    Bytes& file = files_[name];
    ASSERT_LE(offset + bytes.size(), file.size()) << name;
    std::memcpy(file.data() + offset, bytes.data(), bytes.size());
  }

  // Packs files_ up to the dry run's verification; the messages, one a
  // line, are in messages_. Unless reload, over the load the last pack
  // made, its files forgotten.
  Packer::Status Pack(bool reload = true) {
    std::vector<MemorySource::File> list;
    for (const auto& [name, bytes] : files_)
      list.push_back({name.c_str(), bytes.data(), static_cast<int>(bytes.size())});
    MemorySource source(list.data(), static_cast<int>(list.size()));
    Packer::Status status = Packer::kOk;
    if (reload) {
      packer.Reset();
      EXPECT_TRUE(SelectForExtraction(image_, index_));
      status = packer.Load(image_, index_, "in.d88");
    } else {
      packer.ForgetFiles();
    }
    if (status == Packer::kOk) status = packer.Inventory(source);
    if (status == Packer::kOk) status = packer.Changes();
    if (status == Packer::kOk) status = packer.Plan();
    if (status == Packer::kOk) {
      packer.Overlay(image_, true);
      status = packer.Verify(image_, index_);
      packer.Overlay(image_, false);
    }
    messages_.clear();
    for (int i = 0; i < packer.Messages().Kept(); ++i)
      messages_ += std::string(packer.Messages().Line(i)) + "\n";
    return status;
  }

  // After a Pack that passed: the copy as WriteCopy writes it.
  Bytes WrittenCopy() {
    platform::Directory directory;
    EXPECT_TRUE(platform::OpenDirectory(dir_.path().c_str(), &directory));
    FileReplacement out;
    EXPECT_TRUE(out.Begin(directory, "out.d88"));
    EXPECT_EQ(Packer::kOk, packer.WriteCopy(image_, out, "out.d88"));
    EXPECT_TRUE(out.Commit());
    return ReadFile(dir_ / "out.d88");
  }

  // The promise: the copy extracts to the same lines and exactly files_.
  void ExpectRoundTrip(const Bytes& copy) {
    WriteFile(dir_ / "check.d88", copy);
    DiskImage written;
    ASSERT_TRUE(written.Open((dir_ / "check.d88").c_str()));
    Extraction again = Extract(written, index_);
    EXPECT_EQ(extracted_.lines, again.lines);
    for (const auto& [name, bytes] : files_)
      EXPECT_EQ(Text(bytes), Text(again.files[name])) << name;
  }

  ScratchDir dir_;
  DiskImage image_;
  int index_ = 0;
  Extraction extracted_;
  std::map<std::string, Bytes> files_;
  std::string messages_;
};

// Offsets in a standard disk as the builder lays it out: the 688-byte
// header, then per track 16 records of a 16-byte header and 256 bytes.
constexpr int64_t kTrackLength = 16 * 272;
constexpr int64_t DataAt(int trackIndex, int r) {
  return 688 + trackIndex * kTrackLength + (r - 1) * 272 + 16;
}

// A pack leaves nothing behind for the next: the plan, the files, the
// loaded disk and the messages of a refused pack are gone.
TEST_F(PackerTest, NothingCarriesOverToTheNextPack) {
  Image first = StandardDisk("FIRST");
  PutRecord(first, 20 * 4096, 600);
  PutDiskBytes(first, 20 * 4096 + 256, {0x01});
  Open(Build(first));
  Edit("ZD000", 300, "a");
  Edit("ZD001", 44, "b");
  ASSERT_EQ(Packer::kRefused, Pack());

  Image second = StandardDisk("SECOND");
  PutRecord(second, 3 * 4096, 700);
  Open(Build(second));
  EXPECT_EQ(Packer::kOk, Pack());
  EXPECT_EQ("", messages_);
  EXPECT_EQ(0, packer.ChangedFiles());
  EXPECT_EQ(0, packer.SectorsWritten());
  EXPECT_EQ(Build(second), WrittenCopy());
}

// Files packed over a load kept (ForgetFiles) are packed as over a new
// one: nothing of the files, changes, plan or messages before stays.
TEST_F(PackerTest, FilesForgottenOverTheSameLoad) {
  Image image = StandardDisk("AGAIN");
  PutRecord(image, 0, 300);
  Open(Build(image));
  Edit("VOICE.BIN", 255, "vw");
  Edit("ZD000", 7, "z");
  ASSERT_EQ(Packer::kOk, Pack()) << messages_;
  Edit("ZD000", 256, "\x01");  // a new record would start
  ASSERT_EQ(Packer::kRefused, Pack(false));

  files_ = extracted_.files;
  Edit("VOICE.BIN", 0, "v");
  ASSERT_EQ(Packer::kOk, Pack(false)) << messages_;
  EXPECT_EQ("", messages_);
  ASSERT_EQ(1, packer.ChangedFiles());
  char line[256];
  packer.FormatChange(0, line, sizeof line);
  EXPECT_STREQ("VOICE.BIN: 1 byte in track index 76 R 16", line);
  EXPECT_EQ(1, packer.SectorsWritten());
  const Bytes copy = WrittenCopy();
  ASSERT_EQ(Packer::kOk, Pack());
  EXPECT_EQ(WrittenCopy(), copy);
}

// A record of a disk whose sectors hold what an earlier disk's load left
// would pass for unchanged if the loaded bytes carried over.
TEST_F(PackerTest, EachLoadStartsFromZero) {
  Image full = StandardDisk("FULL");
  PutRecord(full, 5 * 4096, 300);
  Open(Build(full));
  ASSERT_EQ(Packer::kOk, Pack());

  Image empty = StandardDisk("EMPTY");
  empty.tracks[0].sectors.clear();  // VOICE.BIN stages the load's first bytes: zeros
  At(empty, 76, 16).r = 99;
  Open(Build(empty));
  EXPECT_EQ(Bytes(1024, 0), files_["VOICE.BIN"]);
  Edit("VOICE.BIN", 0, "v");
  EXPECT_EQ(Packer::kRefused, Pack());
  EXPECT_EQ(
      "VOICE.BIN byte 0: no read of the container delivered it (a sector missing or "
      "short): it cannot be put back\n",
      messages_);
}

// The edges of what a file may be: its exact length, a record number up to
// the last one the image has.
TEST_F(PackerTest, Inventory) {
  Image image = StandardDisk("SIZES");
  PutRecord(image, 3 * 4096, 700);
  Open(Build(image));
  struct Case {
    const char* what;
    std::string name;
    Bytes bytes;
    Packer::Status status;
    std::string messages;
  } cases[] = {
      {"a record one byte shorter", "ZD000", Bytes(699, 'x'), Packer::kRefused,
       "ZD000 is 699 bytes, its record 700: a file cannot grow or shrink\n"},
      {"a record one byte longer", "ZD000", Bytes(701, 'x'), Packer::kRefused,
       "ZD000 is 701 bytes, its record 700: a file cannot grow or shrink\n"},
      {"an extract one byte longer", "DRIVER3.BIN", Bytes(1793, 'x'), Packer::kRefused,
       "DRIVER3.BIN is 1793 bytes, the extract 1792: a file cannot grow or shrink\n"},
      {"a short record one byte shorter", "ZV002", Bytes(23, 'x'), Packer::kRefused,
       "ZV002 is 23 bytes, its short record 24: a file cannot grow or shrink\n"},
      {"the record after the last", "ZD001", Bytes(1, 'x'), Packer::kRefused,
       "ZD001 is not a record of this image, which has 1 (ZD000-ZD000): the directory was "
       "extracted from another disk or image\n"},
      {"a name that is no record's", "ZD0001", Bytes(1, 'x'), Packer::kOk, ""},
  };
  const auto original = files_;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    files_ = original;
    files_[t.name] = t.bytes;
    EXPECT_EQ(t.status, Pack());
    EXPECT_EQ(t.messages, messages_);
  }
}

TEST_F(PackerTest, AnImageWithNoRecordsHasNone) {
  Open(Build(StandardDisk("NONE")));
  files_["ZD000"] = Bytes(6, 'x');
  EXPECT_EQ(Packer::kRefused, Pack());
  EXPECT_EQ(
      "ZD000 is not a record of this image, which has none: the directory was extracted "
      "from another disk or image\n",
      messages_);
}

// A source that cannot be listed, or one file of it that cannot be read,
// is a failure even where a refusal was found too.
TEST_F(PackerTest, SourceFailuresAreFailures) {
  struct FailingSource : FileSource {
    const char* failing = nullptr;
    bool listFails = false;
    Status Read(const char* name, unsigned char*, int, int64_t*, char*, int) override {
      if (failing != nullptr && std::strcmp(name, failing) == 0) {
        errno = EIO;
        return Status::kFailed;
      }
      return Status::kAbsent;
    }
    bool List(void (*visit)(const char*, void*), void* context) override {
      visit("ZD007", context);  // a refusal
      errno = EACCES;
      return !listFails;
    }
    const char* Prefix() const override { return "dir/"; }
  };
  Open(Build(StandardDisk("FAIL")));
  FailingSource source;
  source.failing = "ZV003";
  packer.Reset();
  ASSERT_EQ(Packer::kOk, packer.Load(image_, 0, "in.d88"));
  EXPECT_EQ(Packer::kFailed, packer.Inventory(source));
  EXPECT_EQ(std::string("cannot read dir/ZV003: ") + std::strerror(EIO), packer.Messages().Line(1));
  EXPECT_EQ(2, packer.Messages().Count());  // the stray ZD007 and the failure, nothing more

  source.listFails = true;
  packer.Reset();
  ASSERT_EQ(Packer::kOk, packer.Load(image_, 0, "in.d88"));
  EXPECT_EQ(Packer::kFailed, packer.Inventory(source));
  EXPECT_EQ(std::string("cannot list dir: ") + std::strerror(EACCES),
            packer.Messages().Line(packer.Messages().Count() - 1));
}

// Files that disagree are said once per pair and range of bytes, and no
// more than a screenful of them is kept.
TEST_F(PackerTest, DisagreementsAsRanges) {
  Image image = StandardDisk("RANGES");
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});  // ZD001 is ZD000 from byte 256 on
  Open(Build(image));
  Edit("ZD000", 300, "aaaa");
  Edit("ZD000", 310, "c");
  Edit("ZD001", 44, "bbbb");
  Edit("ZD001", 54, "d");
  EXPECT_EQ(Packer::kRefused, Pack());
  const int64_t at = DataAt(20, 2);
  EXPECT_EQ("ZD000 and ZD001 disagree on ZD001 bytes 44-47 (container offset " +
                std::to_string(at + 44) + ", track index 20 R 2 bytes 44-47): edit them alike\n" +
                "ZD000 and ZD001 disagree on ZD001 byte 54 (container offset " +
                std::to_string(at + 54) + ", track index 20 R 2 byte 54): edit them alike\n",
            messages_);

  // Every other byte of the shared part edited differently.
  files_ = extracted_.files;
  for (int k = 0; k < 200; k += 2) {
    Edit("ZD000", 256 + k, "x");
    Edit("ZD001", k, "y");
  }
  EXPECT_EQ(Packer::kRefused, Pack());
  EXPECT_EQ(100, packer.Messages().Count());
  EXPECT_EQ(PackMessages::kKept, packer.Messages().Kept());
}

// An unchanged file whose bytes a change would alter, range by range.
TEST_F(PackerTest, AlterationsAsRanges) {
  Image image = StandardDisk("ALTERED");
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});
  Open(Build(image));
  Edit("ZD000", 300, "ab");
  Edit("ZD000", 303, "c");
  EXPECT_EQ(Packer::kRefused, Pack());
  EXPECT_EQ(
      "ZD001 is unchanged, but the change to ZD000 alters its bytes 44-45: edit it the "
      "same way, or remove it from the directory\n"
      "ZD001 is unchanged, but the change to ZD000 alters its byte 47: edit it the same "
      "way, or remove it from the directory\n",
      messages_);
}

// Where the bytes of a file came from, on layouts a plain disk does not
// have; each edit lands at its literal place in the copy.
TEST_F(PackerTest, ProvenanceOnUnusualLayouts) {
  {
    SCOPED_TRACE("a short sector inside DRIVER1.BIN");
    Image image = StandardDisk("SHORT");
    At(image, 76, 6).data.resize(100);  // DRIVER1.BIN is R 4-15: its third sector
    Open(Build(image));
    // Its first 100 bytes are read (and stay in the buffer), the rest of
    // the file is what VOICE.BIN's read left in the staging area.
    Edit("DRIVER1.BIN", 512 + 99, "s");
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    Bytes copy = WrittenCopy();
    EXPECT_EQ('s', copy[DataAt(76, 4) + 2 * 272 + 99]);
    ExpectRoundTrip(copy);
    // Byte 700 is a stale copy of VOICE.BIN byte 700.
    files_ = extracted_.files;
    Edit("DRIVER1.BIN", 700, "t");
    EXPECT_EQ(Packer::kRefused, Pack());
    EXPECT_EQ(
        "DRIVER1.BIN byte 700: the read of DRIVER1.BIN stops at its short sector, track index "
        "76 R 6: it is stale, what an earlier read left in the buffer, and cannot be put back\n",
        messages_);
  }
  {
    SCOPED_TRACE("tracks stored out of order");
    Image image = StandardDisk("ORDER");
    PutRecord(image, 3 * 4096, 300);
    Bytes container = Build(image);
    // Track index 3 and 4 swap places in the file, and their entries too.
    std::vector<unsigned char> three(container.begin() + 688 + 3 * kTrackLength,
                                     container.begin() + 688 + 4 * kTrackLength);
    std::copy(container.begin() + 688 + 4 * kTrackLength,
              container.begin() + 688 + 5 * kTrackLength,
              container.begin() + 688 + 3 * kTrackLength);
    std::copy(three.begin(), three.end(), container.begin() + 688 + 4 * kTrackLength);
    PutLe32(container, 0x20 + 3 * 4, 688 + 4 * kTrackLength);
    PutLe32(container, 0x20 + 4 * 4, 688 + 3 * kTrackLength);
    Open(container);
    Edit("ZD000", 10, "o");
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    Bytes copy = WrittenCopy();
    EXPECT_EQ('o', copy[DataAt(4, 1) + 10]);
    ExpectRoundTrip(copy);
  }
  {
    SCOPED_TRACE("a track entry that points into the image header");
    Image image = StandardDisk("HEADER");
    Bytes container = Build(image);
    // Track index 0 starts at 0x250, in the track table: entries 140-143
    // (unused) hold the bytes of one sector header, C 0 H 0 R 1 N 1, one
    // record, 256 data bytes, which run from 0x260 past the header's end.
    PutLe32(container, 0x20 + 140 * 4, 0x01010000);
    PutLe32(container, 0x20 + 141 * 4, 1);
    PutLe32(container, 0x20 + 142 * 4, 0);
    PutLe32(container, 0x20 + 143 * 4, 256 << 16);
    PutLe32(container, 0x20 + 0 * 4, 0x250);
    // Those data start ZD000, which ends past the header, in the data of
    // the first record the builder put there.
    container[0x260] = 0x01;
    for (int k = 0; k < 5; ++k) container[DataAt(0, 1) + 10 + k] = 0xFD;
    Open(container);
    Edit("ZD000", 5, "h");
    EXPECT_EQ(Packer::kRefused, Pack());
    EXPECT_EQ("ZD000 byte 5 lies outside the sector data of the image (container offset " +
                  std::to_string(0x260 + 5) +
                  "): writing it would change how the container is "
                  "read\n",
              messages_);
    files_ = extracted_.files;
    Edit("ZD000", 0x2B0 - 0x260, "i");  // the first byte after the header
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    Bytes copy = WrittenCopy();
    EXPECT_EQ('i', copy[0x2B0]);
    ExpectRoundTrip(copy);
  }
}

// A record change names the byte that makes it.
TEST_F(PackerTest, RecordChanges) {
  Image image = StandardDisk("RECORDS");
  PutRecord(image, 3 * 4096, 700);
  Open(Build(image));
  struct Case {
    const char* what;
    const char* file;
    int offset;
    std::string bytes;
    std::string messages;
  } cases[] = {
      {"its start", "ZD000", 0, "A",
       "the edit changes the records: ZD000 byte 0 would make ZD000 (trk=04 sec= 1) no longer "
       "start a record\n"},
      {"its end, one later", "ZD000", 699, "A",
       "the edit changes the records: ZD000 byte 699 would make ZD000 (trk=04 sec= 1) no longer "
       "start a record\n"},
      {"its end, earlier", "ZD000", 300, "\xFD",
       "the edit changes the records: ZD000 byte 300 would make ZD000 end at its byte 698 (its "
       "fifth 0xFD), not at byte 699: 699 bytes, not 700\n"},
      {"a new one", "DRIVER2.BIN", 256, "\x01\xFD\xFD\xFD\xFD\xFD",
       "the edit changes the records: DRIVER2.BIN byte 256 would make a new record start at "
       "trk=78 sec=14, numbered ZD001\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    files_ = extracted_.files;
    Edit(t.file, t.offset, t.bytes);
    EXPECT_EQ(Packer::kRefused, Pack());
    EXPECT_EQ(t.messages, messages_);
  }
}

// The report line of a changed file: how many bytes, in which sectors.
TEST_F(PackerTest, ReportLines) {
  Image image = StandardDisk("LINES");
  PutRecord(image, 0, 300);  // at track index 0 R 1, the first sector read
  Open(Build(image));
  struct Case {
    const char* what;
    const char* file;
    int offset;
    std::string bytes;
    std::string line;
    int sectors;
  } cases[] = {
      {"one byte, the first", "VOICE.BIN", 0, "v",
       "VOICE.BIN: 1 byte in track index 76 R 16", 1},
      {"two bytes across a track", "VOICE.BIN", 255, "vw",
       "VOICE.BIN: 2 bytes in track index 76 R 16, track index 77 R 1", 2},
      {"two bytes across sectors of a track", "DRIVER1.BIN", 255, "dw",
       "DRIVER1.BIN: 2 bytes in track index 76 R 4-5", 2},
      {"the first sector the run reads", "ZD000", 7, "z",
       "ZD000 trk=01 sec= 1 size= 300: 1 byte in track index 0 R 1", 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    files_ = extracted_.files;
    Edit(t.file, t.offset, t.bytes);
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    ASSERT_EQ(1, packer.ChangedFiles());
    char line[256];
    packer.FormatChange(0, line, sizeof line);
    EXPECT_EQ(t.line, line);
    EXPECT_EQ(t.sectors, packer.SectorsWritten());
  }
}

// A sector whose data runs across a 64 KiB boundary of the file, where the
// copy and the reader's window both cut it.
TEST_F(PackerTest, ASectorAcrossA64KiBBoundary) {
  int trackIndex = -1, r = 0;
  for (int t = 0; t < 80 && trackIndex < 0; ++t) {
    for (int q = 1; q <= 16; ++q) {
      if (DataAt(t, q) < 65536 && DataAt(t, q) + 256 > 65536 + 1) trackIndex = t, r = q;
    }
  }
  ASSERT_GE(trackIndex, 0);
  Image image = StandardDisk("BOUNDARY");
  PutRecord(image, trackIndex * 4096 + (r - 1) * 256, 300);
  Open(Build(image));
  const int byte = static_cast<int>(65536 + 1 - DataAt(trackIndex, r));
  Edit("ZD000", byte, "b");
  ASSERT_EQ(Packer::kOk, Pack()) << messages_;
  Bytes copy = WrittenCopy();
  EXPECT_EQ('b', copy[65536 + 1]);
  ExpectRoundTrip(copy);
}

// Bytes no read delivered before bytes that were: the edit of the second
// goes back.
TEST_F(PackerTest, UndeliveredBytesBeforeDeliveredOnes) {
  Image image = StandardDisk("GAPS");
  PutRecord(image, 10 * 4096 + 14 * 256, 700);  // R 15 and 16, then track index 11
  At(image, 10, 16).r = 99;  // its bytes 256-511: the load's zeros
  Open(Build(image));
  Edit("ZD000", 600, "g");  // track index 11 R 1, byte 88
  ASSERT_EQ(Packer::kOk, Pack()) << messages_;
  Bytes copy = WrittenCopy();
  EXPECT_EQ('g', copy[DataAt(11, 1) + 88]);
  ExpectRoundTrip(copy);
}

// A file that is no disk holds nothing to put back: the load refuses it in
// the words every program uses. One sector of the 1,308 makes it a disk.
TEST_F(PackerTest, AFileThatIsNoDiskIsRefusedAtTheLoad) {
  Bytes notes(3000, 'n');
  WriteFile(dir_ / "notes.txt", notes);
  ASSERT_TRUE(image_.Open((dir_ / "notes.txt").c_str()));
  packer.Reset();
  ASSERT_TRUE(SelectForExtraction(image_, 0));
  EXPECT_EQ(Packer::kRefused, packer.Load(image_, 0, "notes.txt"));
  ASSERT_EQ(1, packer.Messages().Count());
  EXPECT_STREQ(
      "notes.txt holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
      "kind",
      packer.Messages().Line(0));

  // Every track's R 1 missing reads no sector whole, but the disk is there.
  Image image = StandardDisk("NO R 1");
  for (int t = 0; t < 80; ++t) At(image, t, 1).r = 99;
  Open(Build(image));
  EXPECT_EQ(Packer::kOk, Pack()) << messages_;
}

// Where an extract's or the short records' own read stops, the rest of the
// file is what an earlier read left in the staging area: the bytes of
// another sector, which an edit must not reach. The refusal names the
// sector the read stopped at; the bytes before it go back.
TEST_F(PackerTest, StaleBytesAreNotTheFiles) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    const char* file;
    int offset;
    std::string bytes;
    std::string messages;  // "": packed
  } cases[] = {
      {"VOICE.BIN's first sector missing", [](Image& d) { At(d, 76, 16).r = 99; }, "VOICE.BIN",
       0, "HELLO",
       "VOICE.BIN bytes 0-4: the read of VOICE.BIN stops at its missing sector, track index 76 "
       "R 16: they are stale, what an earlier read left in the buffer, and cannot be put back\n"},
      {"VOICE.BIN's sector after the track's end missing", [](Image& d) { At(d, 77, 1).r = 99; },
       "VOICE.BIN", 256, "v",
       "VOICE.BIN byte 256: the read of VOICE.BIN stops at its missing sector, track index 77 "
       "R 1: it is stale, what an earlier read left in the buffer, and cannot be put back\n"},
      {"the byte before it", [](Image& d) { At(d, 77, 1).r = 99; }, "VOICE.BIN", 255, "v", ""},
      {"a sector read whole, after one missing", [](Image& d) { At(d, 77, 14).r = 99; },
       "DRIVER2.BIN", 600, "d",
       "DRIVER2.BIN byte 600: the read of DRIVER2.BIN stops at its missing sector, track index "
       "77 R 14: it is stale, what an earlier read left in the buffer, and cannot be put back\n"},
      {"an edit across the end of a short sector",
       [](Image& d) { At(d, 76, 6).data.resize(100); }, "DRIVER1.BIN", 610, "dddd",
       "DRIVER1.BIN bytes 612-613: the read of DRIVER1.BIN stops at its short sector, track "
       "index 76 R 6: they are stale, what an earlier read left in the buffer, and cannot be put "
       "back\n"},
      {"the last byte of the short sector", [](Image& d) { At(d, 76, 6).data.resize(100); },
       "DRIVER1.BIN", 611, "d", ""},
      {"a short record past its short sector's end",
       [](Image& d) { At(d, 77, 5).data.resize(100); }, "ZV004", 4, "z",
       "ZV004 byte 4: the read of ZV004 stops at its short sector, track index 77 R 5: it is "
       "stale, what an earlier read left in the buffer, and cannot be put back\n"},
      {"its last byte before the end", [](Image& d) { At(d, 77, 5).data.resize(100); }, "ZV004",
       3, "z", ""},
      {"a short record whose sector is missing", [](Image& d) { At(d, 77, 5).r = 99; }, "ZV004",
       0, "z",
       "ZV004 byte 0: the read of ZV004 stops at its missing sector, track index 77 R 5: it is "
       "stale, what an earlier read left in the buffer, and cannot be put back\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk("STALE");
    t.damage(image);
    Open(Build(image));
    Edit(t.file, t.offset, t.bytes);
    EXPECT_EQ(t.messages.empty() ? Packer::kOk : Packer::kRefused, Pack());
    EXPECT_EQ(t.messages, messages_);
    if (t.messages.empty()) ExpectRoundTrip(WrittenCopy());
  }

  // The container cut short before the extracts' tracks: VOICE.BIN then
  // holds the loaded disk's first bytes, whose sector (the first of the
  // disk) an edit of it would overwrite.
  Bytes cut = Build(StandardDisk("CUT"));
  cut.resize(DataAt(45, 1));
  Open(cut);
  Edit("VOICE.BIN", 0, "HELLO");
  files_ = {{"VOICE.BIN", files_["VOICE.BIN"]}};
  EXPECT_EQ(Packer::kRefused, Pack());
  EXPECT_EQ(
      "VOICE.BIN bytes 0-4: the read of VOICE.BIN stops at its missing sector, track index 76 "
      "R 16: they are stale, what an earlier read left in the buffer, and cannot be put back\n",
      messages_);
}

// The copy is the container's length whatever its end holds: a hole (a
// sparse file that ends in one), or a sector the end cuts short, whose
// edit goes back without the copy growing past it.
TEST_F(PackerTest, TheCopyKeepsTheContainersLength) {
  {
    SCOPED_TRACE("a sparse container that ends in a hole");
    Image image = StandardDisk("HOLE");
    PutRecord(image, 3 * 4096, 700);
    const Bytes built = Build(image);
    const int64_t length = static_cast<int64_t>(built.size()) + (1 << 20);
    WriteFile(dir_ / "in.d88", built);
    ASSERT_TRUE(SetLength(dir_ / "in.d88", length));
    ASSERT_TRUE(image_.Open((dir_ / "in.d88").c_str()));
    index_ = 0;
    extracted_ = Extract(image_, 0);
    files_ = extracted_.files;
    Edit("ZD000", 10, "h");
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    Bytes want = built;
    want.resize(static_cast<size_t>(length), 0);
    want[DataAt(3, 1) + 10] = 'h';
    Bytes copy = WrittenCopy();
    EXPECT_EQ(want.size(), copy.size());
    EXPECT_TRUE(want == copy);
  }
  {
    SCOPED_TRACE("an edit in the sector the container's end cuts short");
    Image image = StandardDisk("CUT");
    PutRecord(image, 79 * 4096, 1100);  // R 1-4 and 76 bytes of R 5
    Bytes cut = Build(image);
    cut.resize(DataAt(79, 5) + 100);  // R 5 keeps 100 of its 256 bytes
    Open(cut);
    ASSERT_EQ(1100u, files_["ZD000"].size());
    Edit("ZD000", 1024 + 26, "c");
    ASSERT_EQ(Packer::kOk, Pack()) << messages_;
    ASSERT_EQ(1, packer.SectorsWritten());
    Bytes want = cut;
    want[DataAt(79, 5) + 26] = 'c';
    Bytes copy = WrittenCopy();
    EXPECT_EQ(want.size(), copy.size());
    EXPECT_TRUE(want == copy);
    ExpectRoundTrip(copy);
  }
}

}  // namespace
