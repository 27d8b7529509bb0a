// The conversion's rules as a library: forms and names, the standard image
// pinned byte by byte, the round trips through the reader, and the batch's
// plan, each case one fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/container_form.h"
#include "common/extraction_check.h"
#include "common/extraction_plan.h"
#include "common/run_outputs.h"
#include "convert/batch_plan.h"
#include "convert/conversion.h"
#include "convert/disk_form.h"
#include "convert/standard_image.h"
#include "testsupport/d88_builder.h"
#include "testsupport/memory_directory.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

TEST(DiskFormTest, FormFromName) {
  struct Case {
    const char* path;
    const char* want;  // "": the name tells no form
  };
  const Case kCases[] = {
      {"a.d88", "d88"},
      {"A.D88", "d88"},
      {"a.D77", "d88"},
      {"dir/a.d77", "d88"},
      {"a.2d", "raw"},
      {"a.2D", "raw"},
      {"x.d88/a.2d", "raw"},
      {"a.img", ""},
      {"a", ""},
      {"a.d88.bak", ""},
      {"a.d8", ""},
      {"a.d888", ""},
      {"a.2dd", ""},
      {"a.", ""},
      {".2d", ""},
      {"dir/.d88", ""},
      {"x.2d/a", ""},
      {"-", ""},
      {"", ""},
      {"a.2d8", ""},
  };
  for (const Case& t : kCases) {
    ContainerForm form = ContainerForm::kD88;
    bool told = FormFromName(t.path, &form);
    EXPECT_EQ(t.want, std::string(told ? FormName(form) : "")) << t.path;
  }
}

TEST(DiskFormTest, AnOptionsFormIsParsedAsEveryProgramParsesIt) {
  ContainerForm form = ContainerForm::kRaw;
  char reason[64] = "";
  ASSERT_TRUE(ParseContainerForm("d88", &form, reason, sizeof reason, "--to"));
  EXPECT_EQ(ContainerForm::kD88, form);
  ASSERT_TRUE(ParseContainerForm("raw", &form, reason, sizeof reason, "--to"));
  EXPECT_EQ(ContainerForm::kRaw, form);
  for (const char* other : {"D88", "RAW", "2d", "d77", "", "raw ", "d88x"}) {
    EXPECT_FALSE(ParseContainerForm(other, &form, reason, sizeof reason, "--from")) << other;
    EXPECT_EQ("invalid format '" + std::string(other) + "' for --from (d88 or raw)",
              std::string(reason));
  }
  ASSERT_FALSE(ParseContainerForm("x", &form, reason, sizeof reason));
  EXPECT_STREQ("invalid format 'x' (d88 or raw)", reason);
  EXPECT_STREQ("d88", FormName(ContainerForm::kD88));
  EXPECT_STREQ("raw", FormName(ContainerForm::kRaw));
}

TEST(DiskFormTest, BatchOutputName) {
  struct Case {
    const char* input;
    ContainerForm form;
    const char* want;
  };
  const Case kCases[] = {
      {"x.2d", ContainerForm::kD88, "x.d88"},  {"dir/x.D88", ContainerForm::kRaw, "dir/x.2d"},
      {"x.d77", ContainerForm::kRaw, "x.2d"},  {"x.tar.2d", ContainerForm::kD88, "x.tar.d88"},
      {"x", ContainerForm::kD88, "x.d88"},     {"a.b/x", ContainerForm::kRaw, "a.b/x.2d"},
      {".2d", ContainerForm::kD88, ".2d.d88"}, {"x.", ContainerForm::kRaw, "x.2d"},
  };
  for (const Case& t : kCases) {
    char out[64];
    ASSERT_TRUE(BatchOutputName(t.input, t.form, out, sizeof out)) << t.input;
    EXPECT_STREQ(t.want, out) << t.input;
  }
  // "x.d88" and its NUL: 6 bytes fit in 6, not in 5.
  char out[6];
  EXPECT_TRUE(BatchOutputName("x.2d", ContainerForm::kD88, out, 6));
  EXPECT_FALSE(BatchOutputName("x.2d", ContainerForm::kD88, out, 5));
}

TEST(DiskFormTest, ImageNameFor) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case kCases[] = {
      {"dir/GAME DISK.2d", "GAME DISK.2d"},
      {"0123456789abcdef", "0123456789abcdef"},   // 16 bytes: whole
      {"0123456789abcdefg", "0123456789abcdef"},  // 17: cut to 16
      {"-", ""},
      {"", ""},
      // Six characters of three bytes: the sixth would be cut at its
      // second byte, so it goes.
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B.2d",
       "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"},
      // Fifteen ASCII bytes, then a character of two: it would be cut.
      {"abcdefghijklmno\xC3\xA9", "abcdefghijklmno"},
      // Fourteen, then one of two bytes: it ends at 16 and stays.
      {"abcdefghijklmn\xC3\xA9x", "abcdefghijklmn\xC3\xA9"},
      // Thirteen, then one of four bytes, which the cut would split.
      {"abcdefghijklm\xF0\x9F\x98\x80", "abcdefghijklm"},
      // Not UTF-8 (a Shift_JIS name): cut at 16 bytes.
      {"\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x74",
       "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x74\x83\x40\x83\x43\x83\x8B"},
  };
  for (const Case& t : kCases) {
    char name[17];
    ImageNameFor(t.path, name);
    EXPECT_EQ(std::string(t.want), std::string(name)) << t.path;
  }
}

// A raw dump whose every sector is unique: SectorPattern(t, r).
Bytes RawPattern() {
  Bytes raw;
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      Bytes sector = SectorPattern(t, r);
      raw.insert(raw.end(), sector.begin(), sector.end());
    }
  }
  return raw;
}

int Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
long Le32(const Bytes& b, size_t at) {
  return static_cast<long>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                           static_cast<unsigned long>(b[at + 3]) << 24);
}

unsigned char image[kMaxStandardImageBytes];

// The image of raw's first length bytes, written over a buffer of other
// bytes: every byte of it is the writer's.
Bytes StandardImage(const Bytes& raw, int length, const char* name = "NAME") {
  std::memset(image, 0xAA, sizeof image);
  int written = WriteStandardImage(raw.data(), length, name, image);
  return Bytes(image, image + written);
}

// The layout pinned at literal offsets: a header of 0x2B0 bytes, then
// records of 16 + 256 bytes, 16 to a track.
TEST(StandardImageTest, WholeDiskKnownAnswers) {
  Bytes raw = RawPattern();
  Bytes d88 = StandardImage(raw, 327680, "GAME.2d");
  ASSERT_EQ(348848u, d88.size());
  EXPECT_EQ(Bytes({'G', 'A', 'M', 'E', '.', '2', 'd', 0}), Bytes(d88.begin(), d88.begin() + 8));
  EXPECT_EQ(Bytes(20, 0), Bytes(d88.begin() + 8, d88.begin() + 0x1C))
      << "name padding, write protect 0x1A, media 0x1B";
  EXPECT_EQ(348848, Le32(d88, 0x1C));
  EXPECT_EQ(0x2B0, Le32(d88, 0x20));         // track 0
  EXPECT_EQ(0x2B0 + 4352, Le32(d88, 0x24));  // track 1
  EXPECT_EQ(0x2B0 + 79 * 4352, Le32(d88, 0x20 + 79 * 4));
  for (int t = 80; t < 164; ++t) EXPECT_EQ(0, Le32(d88, 0x20 + 4 * t)) << t;
  // Track 0 R 1 and track 1 (C 0, H 1) R 2, header and data.
  EXPECT_EQ(Bytes({0, 0, 1, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}),
            Bytes(d88.begin() + 0x2B0, d88.begin() + 0x2C0));
  size_t record = 0x2B0 + 4352 + 272;
  EXPECT_EQ(Bytes({0, 1, 2, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01}),
            Bytes(d88.begin() + record, d88.begin() + record + 16));
  EXPECT_EQ(Bytes(raw.begin() + 4096 + 256, raw.begin() + 4096 + 512),
            Bytes(d88.begin() + record + 16, d88.begin() + record + 272));
  // The last record: track 79 (C 39, H 1) R 16, the last 256 raw bytes.
  size_t last = 348848 - 272;
  EXPECT_EQ(Bytes({39, 1, 16, 1, 16, 0}), Bytes(d88.begin() + last, d88.begin() + last + 6));
  EXPECT_EQ(Bytes(raw.end() - 256, raw.end()), Bytes(d88.begin() + last + 16, d88.end()));
}

// Short dumps at each edge: which records there are, the last one's data
// length and its track's record count.
TEST(StandardImageTest, ShortDumps) {
  struct Case {
    int rawLength;
    long imageSize;
    int lastTrack;       // -1: none
    int lastRecords;     // the last track's record count
    int lastDataLength;  // of its last record
  };
  const Case kCases[] = {
      {0, 688, -1, 0, 0},
      {1, 688 + 16 + 1, 0, 1, 1},
      {255, 688 + 16 + 255, 0, 1, 255},
      {256, 688 + 272, 0, 1, 256},
      {257, 688 + 272 + 16 + 1, 0, 2, 1},
      {4095, 688 + 15 * 272 + 16 + 255, 0, 16, 255},
      {4096, 688 + 4352, 0, 16, 256},
      {4097, 688 + 4352 + 17, 1, 1, 1},
      {327679, 348848 - 1, 79, 16, 255},
  };
  Bytes raw = RawPattern();
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.rawLength);
    Bytes d88 = StandardImage(raw, t.rawLength);
    ASSERT_EQ(static_cast<size_t>(t.imageSize), d88.size());
    EXPECT_EQ(t.imageSize, Le32(d88, 0x1C));
    for (int track = 0; track < 164; ++track) {
      EXPECT_EQ(track <= t.lastTrack, Le32(d88, 0x20 + 4 * track) != 0) << track;
    }
    if (t.lastTrack < 0) continue;
    long start = Le32(d88, 0x20 + 4 * t.lastTrack);
    size_t lastRecord = static_cast<size_t>(start) + 272 * (t.lastRecords - 1);
    EXPECT_EQ(t.lastRecords, Le16(d88, static_cast<size_t>(start) + 4));
    EXPECT_EQ(t.lastRecords, Le16(d88, lastRecord + 4));
    EXPECT_EQ(t.lastRecords, d88[lastRecord + 2]) << "R";
    EXPECT_EQ(t.lastDataLength, Le16(d88, lastRecord + 14));
    EXPECT_EQ(lastRecord + 16 + t.lastDataLength, d88.size());
    EXPECT_EQ(Bytes(raw.begin() + t.rawLength - t.lastDataLength, raw.begin() + t.rawLength),
              Bytes(d88.end() - t.lastDataLength, d88.end()));
  }
}

TEST(RawInputTest, ReadsTheSectorsTheReaderFinds) {
  ScratchDir dir;
  Bytes raw = RawPattern();
  raw.push_back(0x5A);
  static DiskImage image;
  static RawDisk read;
  const size_t kLengths[] = {0, 1, 255, 256, 257, 327679, 327680, 327681};
  for (size_t length : kLengths) {
    SCOPED_TRACE(length);
    WriteFile(dir / "x.2d", raw.data(), length);
    ASSERT_TRUE(image.OpenRaw((dir / "x.2d").c_str()));
    std::memset(read.bytes, 0x77, sizeof read.bytes);
    ASSERT_TRUE(ReadRawDisk(image, &read));
    size_t held = length < 327680 ? length : 327680;
    EXPECT_EQ(static_cast<int>(held), read.length);
    EXPECT_EQ(static_cast<int64_t>(length), image.GetRawSize());
    Bytes want(raw.begin(), raw.begin() + held);
    want.resize(327680, 0);
    EXPECT_TRUE(want == Bytes(read.bytes, read.bytes + 327680)) << "zero past the file";
  }
  // Nothing open: nothing held, and no read failed.
  image.Open(nullptr);
  read.length = 5;
  EXPECT_TRUE(ReadRawDisk(image, &read));
  EXPECT_EQ(0, read.length);
}

class RoundTripTest : public ::testing::Test {
 protected:
  // Opens bytes as a container, in memory.
  void Open(const Bytes& bytes) {
    container_ = bytes;
    ASSERT_TRUE(image_.OpenMemory(container_.data(), static_cast<int64_t>(container_.size())));
  }
  Bytes Loaded() const { return Bytes(loaded_.bytes, loaded_.bytes + kDiskBytes); }

  Bytes container_;
  DiskImage image_;
  static LoadedDisk loaded_;
};
LoadedDisk RoundTripTest::loaded_;

// Raw to D88 and back: the same bytes from the image as from the dump;
// a short dump loads as the raw file would, its bytes then zeros, the
// sector it holds in part short and the rest missing.
TEST_F(RoundTripTest, RawToD88LoadsTheDump) {
  Bytes raw = RawPattern();
  for (int length : {0, 1, 255, 256, 257, 1000, 4095, 4096, 4097, 327679, 327680}) {
    SCOPED_TRACE(length);
    Open(StandardImage(raw, length));
    ASSERT_TRUE(LoadImage(image_, 0, &loaded_));
    Bytes want(raw.begin(), raw.begin() + length);
    want.resize(327680, 0);
    EXPECT_TRUE(want == Loaded());
    EXPECT_TRUE(loaded_.selected);
    EXPECT_EQ(1280, loaded_.sectors.asked);
    EXPECT_EQ(length / 256, loaded_.sectors.read);
    EXPECT_EQ(length == 327680, loaded_.Whole());
    EXPECT_EQ(length == 327680, CheckExtraction(image_, 0, nullptr));
  }
}

TEST_F(RoundTripTest, LoadImageIsWhatZelvorinLoads) {
  Image disk = StandardDisk();
  PutRecord(disk, 3 * 4096 + 4 * 256, 700);
  Open(Build(disk));
  ASSERT_TRUE(LoadImage(image_, 0, &loaded_));
  EXPECT_TRUE(loaded_.Whole());
  EXPECT_TRUE(RawPattern() != Loaded());
  static RunBytes run;
  SectorCount count;
  ASSERT_TRUE(ReadRunBytes(image_, &run, &count));
  EXPECT_EQ(0, std::memcmp(run.disk, loaded_.bytes, kDiskBytes));
}

// Each fault of the load with the one count it changes.
TEST_F(RoundTripTest, LoadFaults) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    bool selected;
    int read, readErrors;
  };
  const Case kCases[] = {
      {"whole", [](Image&) {}, true, 1280, 0},
      {"R 5 of track 3 missing: the rest of the track is not read",
       [](Image& d) { At(d, 3, 5).r = 17; }, true, 1268, 0},
      {"R 16 of track 79 short", [](Image& d) { At(d, 79, 16).data.resize(255); }, true, 1279, 0},
      {"a data CRC error", [](Image& d) { At(d, 10, 1).status = 0xB0; }, true, 1280, 1},
      {"deleted data is no fault", [](Image& d) { At(d, 10, 1).status = 0x10; }, true, 1280, 0},
      {"no track 80 or more is read", [](Image& d) { d.tracks.resize(80); }, true, 1280, 0},
      {"track 79 absent", [](Image& d) { d.tracks.resize(79); }, true, 1264, 0},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    Image disk = StandardDisk();
    t.damage(disk);
    Open(Build(disk));
    ASSERT_TRUE(LoadImage(image_, 0, &loaded_));
    EXPECT_EQ(t.selected, loaded_.selected);
    EXPECT_EQ(t.read, loaded_.sectors.read);
    EXPECT_EQ(t.readErrors, loaded_.sectors.readErrors);
    EXPECT_EQ(t.read == 1280 && t.readErrors == 0, loaded_.Whole());
    EXPECT_EQ(loaded_.Whole(), CheckDiskLoad(image_, 0, nullptr));
  }
  // No image at all: nothing selected, every byte zero.
  Open(Bytes(100, 0xAA));
  std::memset(loaded_.bytes, 0x55, sizeof loaded_.bytes);
  ASSERT_TRUE(LoadImage(image_, 0, &loaded_));
  EXPECT_FALSE(loaded_.selected);
  EXPECT_FALSE(loaded_.Whole());
  EXPECT_TRUE(Bytes(327680, 0) == Loaded());
}

Extraction Extract(DiskImage& image, int index) {
  static Extractor extractor;
  Extraction extraction;
  EXPECT_TRUE(ExtractIntoMemory(extractor, image, index, &extraction));
  return extraction;
}

// A disk whose sectors lie out of order, with records and an image before
// it: its raw form, made a D88 again, extracts to the same lines and files.
TEST_F(RoundTripTest, D88ToRawToD88ExtractsTheSame) {
  Image first = StandardDisk("FIRST");
  Image disk = StandardDisk("SECOND");
  PutRecord(disk, 3 * 4096 + 4 * 256, 700);
  PutRecord(disk, 76 * 4096 + 15 * 256, 600);  // across VOICE.BIN's track boundary
  std::swap(disk.tracks[5].sectors[0], disk.tracks[5].sectors[9]);
  disk.mediaType = 0x10;
  disk.writeProtect = 0x10;
  Open(Build({first, disk}));
  Extraction original = Extract(image_, 1);
  ASSERT_NE(std::string::npos, original.lines.find("ZD001 trk=77 sec=16 size= 600\n"))
      << original.lines;
  ASSERT_TRUE(LoadImage(image_, 1, &loaded_));
  ASSERT_TRUE(loaded_.Whole());
  static RawDisk raw;
  std::memcpy(raw.bytes, loaded_.bytes, kDiskBytes);
  raw.length = kDiskBytes;
  int length = MakeContainer(raw, "dir/SECOND.2d", image);
  Open(Bytes(image, image + length));
  Extraction again = Extract(image_, 0);
  EXPECT_STREQ("SECOND.2d", image_.GetImageName());
  EXPECT_EQ(original.lines, again.lines);
  EXPECT_TRUE(original.files == again.files);
}

// The batch's plan over files in a scratch directory.
class BatchPlanTest : public ::testing::Test {
 protected:
  // Plans inputs (names in the directory) and returns each refusal's
  // message, one a line.
  std::string Plan(std::vector<std::string> inputs, ContainerForm to, bool replace = false,
                   const ContainerForm* from = nullptr) {
    std::vector<std::string> paths;
    for (const std::string& input : inputs) paths.push_back(input == "-" ? input : dir_ / input);
    std::vector<char*> argv;
    for (std::string& path : paths) argv.push_back(&path[0]);
    refused_ = plan_.Plan(argv.data(), static_cast<int>(argv.size()), from, to, replace);
    std::string text;
    for (int i = 0; i < plan_.Count(); ++i) {
      if (plan_.At(i).refusal == BatchPlan::Refusal::kNone) continue;
      char line[3 * 4096];
      plan_.Describe(i, line, sizeof line);
      text += line;
      text += "\n";
    }
    // Names in the messages are given relative to the directory.
    for (size_t at; (at = text.find(dir_.path() + "/")) != std::string::npos;)
      text.erase(at, dir_.path().size() + 1);
    return text;
  }
  void Touch(const std::string& name) { WriteFile(dir_ / name, Bytes{1}); }

  ScratchDir dir_;
  static BatchPlan plan_;
  int refused_ = 0;
};
BatchPlan BatchPlanTest::plan_;

TEST_F(BatchPlanTest, OutputsBesideTheInputs) {
  Touch("a.2d");
  Touch("b.2D");
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  Touch("sub/a.2d");
  EXPECT_EQ("", Plan({"a.2d", "b.2D", "sub/a.2d"}, ContainerForm::kD88));
  EXPECT_EQ(0, refused_);
  ASSERT_EQ(3, plan_.Count());
  EXPECT_EQ(dir_ / "a.d88", plan_.At(0).output);
  EXPECT_EQ(dir_ / "b.d88", plan_.At(1).output);
  EXPECT_EQ(dir_ / "sub/a.d88", plan_.At(2).output);
  EXPECT_EQ(ContainerForm::kRaw, plan_.At(1).from);
}

TEST_F(BatchPlanTest, Refusals) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::vector<std::string> directories;
    std::vector<std::string> inputs;
    ContainerForm to;
    bool replace;
    const ContainerForm* from;
    std::string want;
  };
  const ContainerForm d88 = ContainerForm::kD88, raw = ContainerForm::kRaw;
  const ContainerForm* const none = nullptr;  // by the name
  const Case kCases[] = {
      {"an output exists",
       {"a.2d", "a.d88", "b.2d"},
       {},
       {"a.2d", "b.2d"},
       d88,
       false,
       none,
       "a.2d: its output a.d88 exists (--replace replaces it)\n"},
      {"--replace replaces it", {"a.2d", "a.d88"}, {}, {"a.2d"}, d88, true, none, ""},
      {"a directory in the way exists too",
       {"a.2d"},
       {"a.d88"},
       {"a.2d"},
       d88,
       false,
       none,
       "a.2d: its output a.d88 exists (--replace replaces it)\n"},
      {"two inputs, one output",
       {"a.2d", "a.2D"},
       {},
       {"a.2d", "a.2D"},
       d88,
       false,
       none,
       "a.2d: its output a.d88 is also the output of a.2D\n"
       "a.2D: its output a.d88 is also the output of a.2d\n"},
      {"one input twice",
       {"a.2d"},
       {},
       {"a.2d", "a.2d"},
       d88,
       false,
       none,
       "a.2d: its output a.d88 is also the output of a.2d\n"
       "a.2d: its output a.d88 is also the output of a.2d\n"},
      {"one output, its directory spelled two ways",
       {"a.2d"},
       {},
       {"a.2d", "./a.2d"},
       d88,
       false,
       none,
       "a.2d: its output a.d88 is also the output of ./a.2d\n"
       "./a.2d: its output ./a.d88 is also the output of a.2d\n"},
      {"one output in two directories is two",
       {"a.2d", "sub/a.2d"},
       {"sub"},
       {"a.2d", "sub/a.2d"},
       d88,
       false,
       none,
       ""},
      {"an output that is an input",
       {"a.d88", "b.2d"},
       {},
       {"a.d88", "b.2d", "a.2d"},
       raw,
       false,
       none,
       "a.d88: its output a.2d is the input a.2d\n"
       "b.2d is raw already: nothing to convert\n"
       "a.2d is raw already: nothing to convert\n"},
      {"an output that is an input not yet there",
       {"a.d88"},
       {},
       {"a.d88", "a.2d"},
       raw,
       false,
       &d88,
       "a.d88: its output a.2d is the input a.2d\n"
       "a.2d: its output a.2d is the input itself\n"},
      {"an existing output that is an input, --replace or not",
       {"a.d88", "a.2d"},
       {},
       {"a.d88", "a.2d"},
       raw,
       true,
       &d88,
       "a.d88: its output a.2d is the input a.2d\n"
       "a.2d: its output a.2d is the input itself\n"},
      {"standard input",
       {},
       {},
       {"-"},
       d88,
       false,
       &raw,
       "'-': standard input cannot be converted in a batch\n"},
      {"the inputs after standard input judged too",
       {"a.img"},
       {},
       {"-", "a.img"},
       d88,
       false,
       none,
       "'-': standard input cannot be converted in a batch\n"
       "a.img: its name does not tell its form (.d88, .d77 or .2d): give --from=d88 or "
       "--from=raw\n"},
      {"a name that tells no form",
       {"a.img"},
       {},
       {"a.img"},
       d88,
       false,
       none,
       "a.img: its name does not tell its form (.d88, .d77 or .2d): give --from=d88 or "
       "--from=raw\n"},
      {"--from tells it", {"a.img"}, {}, {"a.img"}, d88, false, &raw, ""},
      {"the form asked for already",
       {"a.d77"},
       {},
       {"a.d77"},
       d88,
       false,
       none,
       "a.d77 is d88 already: nothing to convert\n"},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    for (const DirectoryEntry& entry : ListDirectory(dir_.path())) {
      if (entry.regular) {
        RemoveFile(dir_ / entry.name);
      } else {
        RemoveTree(dir_ / entry.name);
      }
    }
    for (const std::string& name : t.directories) ASSERT_TRUE(MakeDirectory(dir_ / name));
    for (const std::string& name : t.existing) Touch(name);
    EXPECT_EQ(t.want, Plan(t.inputs, t.to, t.replace, t.from));
    EXPECT_EQ(static_cast<int>(std::count(t.want.begin(), t.want.end(), '\n')), refused_);
  }
}

// Names that differ only in case are one name on Windows, two on POSIX.
TEST_F(BatchPlanTest, CaseAsTheSystemComparesNames) {
  Touch("A.2d");
  Touch("a.2d");
  std::string want = OnWindows() ? "A.2d: its output A.d88 is also the output of a.2d\n"
                                   "a.2d: its output a.d88 is also the output of A.2d\n"
                                 : "";
  // On Windows the two inputs are one file: the second Touch rewrote it.
  EXPECT_EQ(want, Plan({"A.2d", "a.2d"}, ContainerForm::kD88));
}

// An output that is a link to an input is that input, --replace or not.
TEST_F(BatchPlanTest, AnOutputLinkedToAnInput) {
  Touch("a.d88");
  Touch("b.d88");
  if (!MakeSymlink(dir_ / "b.d88", dir_ / "a.2d")) GTEST_SKIP() << "no symbolic links";
  EXPECT_EQ("a.d88: its output a.2d is the input b.d88\n",
            Plan({"a.d88", "b.d88"}, ContainerForm::kRaw, true));
}

// A plan keeps nothing of the one before.
TEST_F(BatchPlanTest, NothingCarriedOver) {
  Touch("a.2d");
  Touch("a.d88");
  EXPECT_NE("", Plan({"a.2d", "a.2d", "-"}, ContainerForm::kD88));
  EXPECT_EQ("", Plan({"a.2d"}, ContainerForm::kD88, true));
  EXPECT_EQ(1, plan_.Count());
  EXPECT_EQ(-1, plan_.At(0).other);
}

}  // namespace
