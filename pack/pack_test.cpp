// zelvorin-pack as its users run it: extract, edit, pack, extract again.
// The round trips compare every file and line byte for byte; each refusal
// is one disk with one fault, and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

class PackTest : public ::testing::Test {
 public:  // for the cases' lambdas
  // Writes the container and extracts it into extracted/.
  void Extract(const Bytes& container) {
    WriteFile(Dir() / "in.d88", container);
    ASSERT_TRUE(MakeDirectory(Dir() / "extracted"));
    RunResult run = RunProgram(Dir() / "extracted", ZELVORIN_PATH, {"-q", "../in.d88"});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    lines_ = run.out;
  }

  // Overwrites bytes of an extracted file at offset.
  void Edit(const std::string& name, size_t offset, const std::string& bytes) {
    Bytes file = ReadFile(Dir() / ("extracted/" + name));
    ASSERT_LE(offset + bytes.size(), file.size()) << name;
    for (size_t i = 0; i < bytes.size(); ++i) file[offset + i] = static_cast<unsigned char>(bytes[i]);
    WriteFile(Dir() / ("extracted/" + name), file);
  }

  RunResult Pack(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-d", "extracted", "-o", "out.d88"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("in.d88");
    return RunProgram(Dir().path(), ZELVORIN_PACK_PATH, args);
  }

  // The promise: zelvorin on OUT prints the same lines and writes exactly
  // the files of the directory.
  void ExpectRoundTrip(const std::vector<std::string>& zelvorinArgs = {}) {
    ScratchDir again;
    std::vector<std::string> args = zelvorinArgs;
    args.insert(args.begin(), "-q");
    args.push_back(Dir() / "out.d88");
    RunResult run = RunProgram(again.path(), ZELVORIN_PATH, args);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(lines_, run.out);
    Files want = ScratchDir::Contents(Dir() / "extracted");
    Files got = again.Files();
    for (const auto& [name, bytes] : want) EXPECT_EQ(bytes, got[name]) << name;
  }

  // Refused: status 2, exactly this message, and no OUT.
  void ExpectRefused(const std::string& err) {
    RunResult run = Pack();
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(err, run.err);
    EXPECT_TRUE(ReadFile(Dir() / "out.d88").empty());
    EXPECT_EQ((Files{{"in.d88", Text(ReadFile(Dir() / "in.d88"))}}), Dir().Files());
  }

  ScratchDir& Dir() { return *dir_; }
  void Restart() { dir_ = std::make_unique<ScratchDir>(); }

  std::unique_ptr<ScratchDir> dir_ = std::make_unique<ScratchDir>();
  std::string lines_;
};

// Every kind of output edited: a record across a track boundary, two
// overlapping records edited alike, a record across DRIVER1.BIN's sectors
// edited alike in both, VOICE.BIN across its track boundary, the short
// records. Every byte of the container but those data bytes stays.
TEST_F(PackTest, RoundTripOfEveryKind) {
  Image image = StandardDisk("ROUND TRIP");
  PutRecord(image, 10 * 4096 + 15 * 256, 1000);  // into track index 11
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});   // a second record, inside the first
  PutRecord(image, 76 * 4096 + 4 * 256, 500);    // inside DRIVER1.BIN's sectors
  Bytes container = Build(image);
  Extract(container);
  Edit("ZD000", 250, "across the tracks");        // track index 10 R 16 and 11 R 1
  Edit("ZD001", 300, "shared");                   // ZD001 byte 300 is ZD002 byte 44
  Edit("ZD002", 44, "shared");
  Edit("ZD003", 10, "driver");                    // R 5 is DRIVER1.BIN's second sector
  Edit("DRIVER1.BIN", 256 + 10, "driver");
  Edit("VOICE.BIN", 250, "over the edge");        // track index 76 R 16, 77 R 1
  Edit("ZV004", 0, "ZV4");
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ("ZD000 trk=11 sec=16 size=1000: 17 bytes in track index 10 R 16, track index 11 R 1\n"
            "ZD001 trk=21 sec= 1 size= 600: 6 bytes in track index 20 R 2\n"
            "ZD002 trk=21 sec= 2 size= 344: 6 bytes in track index 20 R 2\n"
            "ZD003 trk=77 sec= 5 size= 500: 6 bytes in track index 76 R 5\n"
            "VOICE.BIN: 13 bytes in track index 76 R 16, track index 77 R 1\n"
            "DRIVER1.BIN: 6 bytes in track index 76 R 5\n"
            "ZV004: 3 bytes in track index 77 R 5\n"
            "zelvorin-pack: 7 files changed, 7 sectors written to out.d88\n",
            run.out);
  ExpectRoundTrip();
  // Only data bytes of those sectors differ: here, at their literal places.
  Bytes out = ReadFile(Dir() / "out.d88");
  ASSERT_EQ(container.size(), out.size());
  size_t differing = 0;
  for (size_t i = 0; i < out.size(); ++i) differing += out[i] != container[i];
  EXPECT_EQ(17u + 6 + 6 + 13 + 3, differing);
  // ZV004 is bytes 96-119 of track index 77 R 5, whose data starts
  // 688 + 77 * 16 * 272 + 4 * 272 + 16 bytes in.
  EXPECT_EQ('Z', out[688 + 77 * 16 * 272 + 4 * 272 + 16 + 96]);
}

// The first of two records with one ID is the one zelvorin reads, so the
// one written; a longer sector changes only in its first 256 bytes; image
// 1 of a chain changes alone, and bytes after the chain stay.
TEST_F(PackTest, WritesOnlyWhatZelvorinReads) {
  Image first = StandardDisk("FIRST");
  Image second = StandardDisk("SECOND");
  second.tracks[30].sectors.push_back(At(second, 30, 7));  // a second R 7 after R 16
  At(second, 31, 3).data.resize(400, 0xE5);
  PutRecord(second, 30 * 4096 + 6 * 256, 20);  // into the first R 7
  PutRecord(second, 31 * 4096 + 2 * 256, 20);  // into the 400-byte R 3
  Bytes container = Build({first, second});
  container.insert(container.end(), {'t', 'a', 'i', 'l'});
  WriteFile(Dir() / "in.d88", container);
  ASSERT_TRUE(MakeDirectory(Dir() / "extracted"));
  RunResult run = RunProgram(Dir() / "extracted", ZELVORIN_PATH, {"-q", "-i", "1", "../in.d88"});
  ASSERT_EQ(0, run.exitStatus);
  lines_ = run.out;
  Edit("ZD000", 2, "x");
  Edit("ZD001", 3, "y");
  run = Pack({"-i", "1"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  ExpectRoundTrip({"-i", "1"});
  Bytes out = ReadFile(Dir() / "out.d88");
  ASSERT_EQ(container.size(), out.size());
  std::vector<size_t> differing;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != container[i]) differing.push_back(i);
  }
  // Image 1 starts after image 0; its first R 7 of track index 30 is the
  // one written, and track index 31 starts one record (272 bytes) later.
  const size_t image1 = Build(first).size();
  EXPECT_EQ((std::vector<size_t>{image1 + 688 + 30 * 16 * 272 + 6 * 272 + 16 + 2,
                                 image1 + 688 + 30 * 16 * 272 + 17 * 272 + 2 * 272 + 16 + 3}),
            differing);
}

// Each refusal alone, with its message, and nothing written.
TEST_F(PackTest, Refusals) {
  struct Case {
    const char* what;
    void (*disk)(Image&);
    void (*edit)(PackTest&);
    std::string err;
  } cases[] = {
      {"a file that grows", [](Image& i) { PutRecord(i, 3 * 4096, 700); },
       [](PackTest& t) { WriteFile(t.Dir() / "extracted/ZD000", Bytes(702, 'x')); },
       "zelvorin-pack: ZD000 is 702 bytes, its record 700: a file cannot grow or shrink\n"},
      {"a byte no read delivered",
       [](Image& i) {
         i.tracks[0].sectors.clear();  // VOICE.BIN and DRIVER1.BIN then stage the load's zeros
         At(i, 76, 16).r = 99;
       },
       [](PackTest& t) { t.Edit("VOICE.BIN", 5, "ab"); },
       "zelvorin-pack: VOICE.BIN bytes 5-6: no read of the container delivered them (a sector "
       "missing or short): they cannot be put back\n"},
      {"a byte past the image's end",
       [](Image& i) {
         PutRecord(i, 1279 * 256, 250);
         i.imageSize = 688 + 80 * 16 * 272 - 100;  // the last 100 bytes lie outside it
       },
       [](PackTest& t) { t.Edit("ZD000", 200, "z"); },
       "zelvorin-pack: ZD000 byte 200 lies outside the sector data of the image "
       "(container offset " + std::to_string(688 + 80 * 16 * 272 - 256 + 200) +
           "): writing it would change how the container is read\n"},
      {"the first byte past the image's end",
       [](Image& i) {
         PutRecord(i, 1279 * 256, 250);
         i.imageSize = 688 + 80 * 16 * 272 - 256 + 200;  // ends just before record byte 200
       },
       [](PackTest& t) { t.Edit("ZD000", 200, "z"); },
       "zelvorin-pack: ZD000 byte 200 lies outside the sector data of the image "
       "(container offset " + std::to_string(688 + 80 * 16 * 272 - 256 + 200) +
           "): writing it would change how the container is read\n"},
      {"overlapping records edited differently",
       [](Image& i) {
         PutRecord(i, 20 * 4096, 600);
         PutDiskBytes(i, 20 * 4096 + 256, {0x01});
       },
       [](PackTest& t) {
         t.Edit("ZD000", 300, "a");
         t.Edit("ZD001", 44, "b");
       },
       "zelvorin-pack: ZD000 and ZD001 disagree on ZD001 byte 44 (container offset " +
           std::to_string(688 + 20 * 16 * 272 + 272 + 16 + 44) +
           ", track index 20 R 2 byte 44): edit them alike\n"},
      {"an unchanged file the change would alter",
       [](Image& i) {
         PutRecord(i, 20 * 4096, 600);
         PutDiskBytes(i, 20 * 4096 + 256, {0x01});
       },
       [](PackTest& t) { t.Edit("ZD000", 300, "a"); },
       "zelvorin-pack: ZD001 is unchanged, but the change to ZD000 alters its byte 44: edit "
       "it the same way, or remove it from the directory\n"},
      {"a record that would end earlier", [](Image& i) { PutRecord(i, 3 * 4096, 700); },
       [](PackTest& t) { t.Edit("ZD000", 100, "\xFD\xFD\xFD\xFD\xFD"); },
       "zelvorin-pack: the edit changes the records: ZD000 byte 100 would make ZD000 end at its "
       "byte 104 (its fifth 0xFD), not at byte 699: 105 bytes, not 700\n"},
      {"a record that would begin",
       [](Image&) {},
       [](PackTest& t) {
         t.Edit("DRIVER1.BIN", 0, "\x01");
         t.Edit("DRIVER1.BIN", 100, "\xFD\xFD\xFD\xFD\xFD");
       },
       "zelvorin-pack: the edit changes the records: DRIVER1.BIN byte 0 would make a new record "
       "start at trk=77 sec= 4, numbered ZD000\n"},
      {"a directory of another disk", [](Image& i) { PutRecord(i, 3 * 4096, 700); },
       [](PackTest& t) { WriteFile(t.Dir() / "extracted/ZD007", {'x'}); },
       "zelvorin-pack: extracted/ZD007 is not a record of this image, which has 1 (ZD000-ZD000): "
       "the directory was extracted from another disk or image\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Restart();
    Image image = StandardDisk("REFUSED");
    t.disk(image);
    Extract(Build(image));
    t.edit(*this);
    ExpectRefused(t.err);
  }
}

// A pack killed mid-write leaves its temporary, as large as the container;
// the next pack to that OUT removes it, and leaves alone one changed in the
// last minute (its writer may be starting) and those of other names.
TEST_F(PackTest, TheNextPackRemovesAnAbandonedTemporary) {
  Image image = StandardDisk("KILLED");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  const Bytes container = ReadFile(Dir() / "in.d88");
  const std::string killed = ".out.d88.zelvorin-" + std::to_string(ThisProcessId()) + "-0";
  WriteFile(Dir() / killed, container);
  ASSERT_TRUE(SetModifiedSecondsAgo(Dir() / killed, 3600));
  WriteFile(Dir() / ".out.d88.zelvorin-1-0", container);  // a minute not yet past
  WriteFile(Dir() / ".in.d88.zelvorin-2-0", container);
  ASSERT_TRUE(SetModifiedSecondsAgo(Dir() / ".in.d88.zelvorin-2-0", 3600));
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_TRUE(ReadFile(Dir() / killed).empty());
  EXPECT_EQ(container, ReadFile(Dir() / ".out.d88.zelvorin-1-0"));
  EXPECT_EQ(container, ReadFile(Dir() / ".in.d88.zelvorin-2-0"));
}

// DIR given with a trailing separator is named as given, once.
TEST_F(PackTest, ADirectoryWithATrailingSeparator) {
  Image image = StandardDisk("SLASH");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  WriteFile(Dir() / "extracted/ZD001", {'x'});
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted/", "in.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: extracted/ZD001 is not a record of this image, which has 1 "
            "(ZD000-ZD000): the directory was extracted from another disk or image\n",
            run.err);
}

// A file not in DIR stays as the container has it; one that is there and
// changed goes back.
TEST_F(PackTest, AFileNotThereStaysAsItWas) {
  Image image = StandardDisk("ABSENT");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  const Files all = ScratchDir::Contents(Dir() / "extracted");
  for (const char* name : {"ZD000", "VOICE.BIN", "ZV004"}) ASSERT_TRUE(RemoveFile(Dir() / ("extracted/" + std::string(name))));
  Edit("DRIVER2.BIN", 3, "kept");
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("DRIVER2.BIN: 4 bytes in track index 77 R 13\n"
            "zelvorin-pack: 1 file changed, 1 sector written to out.d88\n",
            run.out);
  ExpectRoundTrip();
  ScratchDir again;
  ASSERT_EQ(0, RunProgram(again.path(), ZELVORIN_PATH, {"-q", Dir() / "out.d88"}).exitStatus);
  EXPECT_EQ(all.at("ZD000"), again.Files().at("ZD000"));
  EXPECT_EQ(all.at("ZV004"), again.Files().at("ZV004"));
}

// A container cut short before the fixed extracts' tracks: VOICE.BIN holds
// the loaded disk's first bytes, stale. An edit of them, alone in DIR, is
// refused by the pack and by the patch tool, which write nothing; it would
// land in the disk's first sector.
TEST_F(PackTest, AnEditOfStaleBytesIsRefused) {
  Bytes cut = Build(StandardDisk("CUT"));
  cut.resize(200000);
  Extract(cut);
  for (const DirectoryEntry& entry : ListDirectory(Dir() / "extracted")) {
    if (entry.name != "VOICE.BIN") {
      ASSERT_TRUE(RemoveFile(Dir() / ("extracted/" + entry.name)));
    }
  }
  Edit("VOICE.BIN", 0, "HELLO");
  const std::string reason =
      ": VOICE.BIN bytes 0-4: the read of VOICE.BIN stops at its missing sector, track index 76 "
      "R 16: they are stale, what an earlier read left in the buffer, and cannot be put back\n";
  ExpectRefused("zelvorin-pack" + reason);
  if (ReadFile(ZELVORIN_PATCH_PATH).empty() && !OnWindows()) return;
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PATCH_PATH,
                             {"--create", "-d", "extracted", "-o", "p.zip", "in.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("zelvorin-patch" + reason, run.err);
  EXPECT_TRUE(ReadFile(Dir() / "p.zip").empty());
}

// Each count of a summary takes its own number: one file in two sectors,
// two files in one, in the pack and in the patch tool both ways.
TEST_F(PackTest, SummariesSaySingularAndPluralByTheirOwnCount) {
  Image image = StandardDisk("COUNTS");
  PutRecord(image, 76 * 4096 + 4 * 256, 500);  // ZD000 in DRIVER1.BIN's second sector
  Extract(Build(image));
  const Files original = ScratchDir::Contents(Dir() / "extracted");
  Edit("VOICE.BIN", 255, "vw");  // track index 76 R 16 and 77 R 1
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("VOICE.BIN: 2 bytes in track index 76 R 16, track index 77 R 1\n"
            "zelvorin-pack: 1 file changed, 2 sectors written to out.d88\n",
            run.out);
  const bool patch = !ReadFile(ZELVORIN_PATCH_PATH).empty() || OnWindows();
  if (patch) {
    run = RunProgram(Dir().path(), ZELVORIN_PATCH_PATH,
                     {"--create", "-d", "extracted", "-o", "p.zip", "in.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("zelvorin-patch: 1 file changed, patch written to p.zip\n"))
        << run.out;
    run = RunProgram(Dir().path(), ZELVORIN_PATCH_PATH,
                     {"--apply", "-o", "applied.d88", "p.zip", "in.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_NE(std::string::npos,
              run.out.find("zelvorin-patch: 1 file changed, 2 sectors written to applied.d88\n"))
        << run.out;
  }

  for (const auto& [name, bytes] : original)
    WriteFile(Dir() / ("extracted/" + name), Bytes(bytes.begin(), bytes.end()));
  Edit("ZD000", 10, "s");
  Edit("DRIVER1.BIN", 256 + 10, "s");
  run = Pack({"-n"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_NE(std::string::npos,
            run.out.find("zelvorin-pack: 2 files changed, 1 sector would be written (dry run: "
                         "nothing written)\n"))
      << run.out;
}

// Under a Japanese locale the report, the summary and a refusal are in
// Japanese; the line of each file is zelvorin's, the same in every language.
TEST_F(PackTest, InJapanese) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  Extract(Build(StandardDisk("JAPANESE")));
  Edit("VOICE.BIN", 255, "vw");  // track index 76 R 16 and 77 R 1
  RunOptions options;
  options.environment = {{"LANG", "ja_JP.UTF-8"}};
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH,
                             {"-d", "extracted", "-o", "out.d88", "in.d88"}, options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("VOICE.BIN: 2 バイトを変更 (トラック番号 76 R 16、トラック番号 77 R 1)\n"
            "zelvorin-pack: ファイル 1 個を変更し、セクタ 2 個を out.d88 に書き込みました\n",
            run.out);
  EXPECT_EQ("", run.err);
  WriteFile(Dir() / "extracted/ZV000", Bytes(25, 'x'));
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH,
                   {"-d", "extracted", "-o", "again.d88", "in.d88"}, options);
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: ZV000 は 25 バイトですが、元のショートレコードは 24 バイトです。"
            "ファイルの大きさは変えられません\n",
            run.err);
}

// A screenful of reasons, then a count of the rest.
TEST_F(PackTest, ManyReasonsAreCounted) {
  Image image = StandardDisk("MANY");
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});
  Extract(Build(image));
  for (int k = 0; k < 60; k += 2) {
    Edit("ZD000", 256 + k, "x");
    Edit("ZD001", k, "y");
  }
  RunResult run = Pack();
  EXPECT_EQ(2, run.exitStatus);
  std::vector<std::string> lines;
  for (size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1)
    lines.push_back(run.err.substr(at, run.err.find('\n', at) - at));
  ASSERT_EQ(21u, lines.size());
  EXPECT_EQ("zelvorin-pack: and 10 more like these", lines[20]);
}

// The last byte inside the image is sector data like any other.
TEST_F(PackTest, TheLastByteOfTheImage) {
  Image image = StandardDisk("EDGE");
  PutRecord(image, 1279 * 256, 250);
  image.imageSize = 688 + 80 * 16 * 272 - 256 + 201;
  Extract(Build(image));
  Edit("ZD000", 200, "z");
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  ExpectRoundTrip();
}

// No change: an exact copy. A dry run writes nothing and says so.
TEST_F(PackTest, NoChangeAndDryRun) {
  Image image = StandardDisk("SAME");
  PutRecord(image, 3 * 4096, 700);
  Bytes container = Build(image);
  Extract(container);
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: no file changed: the output is an exact copy of the container\n",
            run.out);
  EXPECT_EQ(container, ReadFile(Dir() / "out.d88"));

  Edit("ZD000", 10, "dry");
  ASSERT_TRUE(RemoveFile(Dir() / "out.d88"));
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted", "in.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("ZD000 trk=04 sec= 1 size= 700: 3 bytes in track index 3 R 1\n"
            "zelvorin-pack: 1 file changed, 1 sector would be written (dry run: nothing "
            "written)\n",
            run.out);
  EXPECT_EQ((Files{{"in.d88", Text(container)}}), Dir().Files());
  // A dry run refuses what a run would refuse, and says why.
  Edit("ZD000", 100, "\xFD\xFD\xFD\xFD\xFD");
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted", "in.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("zelvorin-pack: the edit changes the records: ZD000 byte 100 would make ZD000 end at "
            "its byte 104 (its fifth 0xFD), not at byte 699: 105 bytes, not 700\n",
            run.err);
  EXPECT_EQ((Files{{"in.d88", Text(container)}}), Dir().Files());
}

// OUT replaced as zelvorin replaces its files: a link is replaced, never
// written through; a failed write keeps the old OUT and leaves nothing.
TEST_F(PackTest, ReplacesOutAsZelvorinReplacesItsFiles) {
  Image image = StandardDisk("OUT");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  WriteFile(Dir() / "target", {'t'});
  if (MakeSymlink(Dir() / "target", Dir() / "out.d88")) {
    ASSERT_EQ(0, Pack().exitStatus);
    EXPECT_EQ("t", Text(ReadFile(Dir() / "target")));
    ExpectRoundTrip();
  }
  if (OnWindows()) return;  // no file-size limit there
  WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});
  RunOptions limited;
  limited.fileSizeLimit = 100000;
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH,
                             {"-d", "extracted", "-o", "out.d88", "in.d88"}, limited);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: cannot write out.d88: File too large\n", run.err);
  EXPECT_EQ("old", Text(ReadFile(Dir() / "out.d88")));
  Files files = Dir().Files();
  EXPECT_EQ((std::vector<std::string>{"in.d88", "out.d88", "target"}),
            [&] {
              std::vector<std::string> names;
              for (const auto& [name, bytes] : files) names.push_back(name);
              return names;
            }());
}

TEST_F(PackTest, CommandLine) {
  WriteFile(Dir() / "in.d88", Build(StandardDisk()));
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"in.d88"}, "missing -o OUT (or -n)"},
      {{"-o", "out.d88"}, "missing container"},
      {{"-o", "in.d88", "in.d88"},
       "'in.d88' is the container itself: the pack never changes its input"},
      {{"-o", "./in.d88", "in.d88"},
       "'./in.d88' is the container itself: the pack never changes its input"},
      {{"-o", "", "in.d88"}, "-o needs a file name, not ''"},
      // The report takes standard output.
      {{"-o", "-", "in.d88"}, "-o needs a file name, not '-': the report goes to standard output"},
      {{"--output=-", "-n", "in.d88"},
       "-o needs a file name, not '-': the report goes to standard output"},
      {{"-i", "x", "-n", "in.d88"}, "invalid image number 'x'"},
      {{"--bogus", "-n", "in.d88"}, "unrecognized option '--bogus'"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.err);
    RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(
        "Usage: zelvorin-pack [-d DIR] [-f FORM] [-i N] [-n] -o OUT CONTAINER\nzelvorin-pack: " +
            t.err + "\nTry 'zelvorin-pack --help' for more information.\n",
        run.err);
    EXPECT_EQ(1u, Dir().Files().size());  // in.d88 alone: no file named "-"
  }
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "missing.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: cannot open missing.d88: No such file or directory\n", run.err);
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"--version"});
  EXPECT_EQ(VersionText("zelvorin-pack"), run.out);
  // --help wins over --version, whichever comes first.
  for (const auto& args : {std::vector<std::string>{"--help", "--version"},
                           std::vector<std::string>{"--version", "--help"}}) {
    run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, args);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(0u, run.out.find("Usage: zelvorin-pack [OPTION]... -o OUT CONTAINER\n"));
  }
  struct Failure {
    std::vector<std::string> args;
    std::string err;
  } failures[] = {
      {{"-n", "-i", "1", "in.d88"}, "zelvorin-pack: no image 1 in in.d88, which holds 1 image (0)\n"},
      // The number as given, past the 1,000,000 every larger one counts as.
      {{"-n", "-i", "1000001", "in.d88"},
       "zelvorin-pack: no image 1000001 in in.d88, which holds 1 image (0)\n"},
      {{"-o", "sub/", "in.d88"}, "zelvorin-pack: cannot write sub/: Is a directory\n"},
      {{"-o", "missing/out.d88", "in.d88"},
       "zelvorin-pack: cannot write missing/out.d88: No such file or directory\n"},
  };
  ASSERT_TRUE(MakeDirectory(Dir() / "sub"));
  for (const Failure& t : failures) {
    SCOPED_TRACE(t.err);
    run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(t.err, run.err);
  }
}

// Every system call of a pack made to fail in turn, each occurrence: the
// run gives the normal result, or exits non-zero with a message; OUT holds
// its old bytes or its complete new ones, and no temporary is left.
TEST_F(PackTest, EverySystemCallFailingInTurn) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  // Under qemu-user, strace would fail the emulator's own calls too.
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "the programs run under an emulator";
  Image image = StandardDisk("FAULTS");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  ASSERT_EQ(0, Pack().exitStatus);
  const std::string good = Text(ReadFile(Dir() / "out.d88"));
  const std::vector<std::string> args = {"-d", "extracted", "-o", "out.d88", "in.d88"};
  for (const char* call : {"openat", "read", "write", "close", "rename", "unlink", "lseek",
                           "getdents64", "fcntl", "newfstatat"}) {
    // How many of that call a pack makes.
    std::string trace = Dir() / "calls.txt";
    std::vector<std::string> counted = {"-qq", "-o", trace, "-e", std::string("trace=") + call,
                                        ZELVORIN_PACK_PATH};
    counted.insert(counted.end(), args.begin(), args.end());
    RunProgram(Dir().path(), "/usr/bin/strace", counted);
    std::string calls = Text(ReadFile(trace));
    ASSERT_TRUE(RemoveFile(trace));
    int count = 0;
    for (size_t at = calls.find('\n'); at != std::string::npos; at = calls.find('\n', at + 1))
      ++count;
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});
      std::vector<std::string> traced = {
          "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
          std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n),
          ZELVORIN_PACK_PATH};
      traced.insert(traced.end(), args.begin(), args.end());
      RunOptions options;
      options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
      RunResult run = RunProgram(Dir().path(), "/usr/bin/strace", traced, options);
      std::string out = Text(ReadFile(Dir() / "out.d88"));
      if (run.exitStatus == 0) {
        EXPECT_EQ(good, out);
      } else {
        EXPECT_NE(-1, run.exitStatus);  // it exits; nothing kills it
        EXPECT_NE("", run.err);
        EXPECT_TRUE(out == "old" || out == good);
      }
      for (const DirectoryEntry& entry : ListDirectory(Dir().path()))
        EXPECT_EQ(std::string::npos, entry.name.find(".zelvorin-")) << entry.name;
    }
  }
}

// Files of DIR named like outputs that are not regular files are refused
// by name, never read through and never waited on; nor is one of another
// user, where a run as root would put that user's bytes into OUT.
TEST_F(PackTest, OnlyRegularFilesOfTheUserAreRead) {
  if (OnWindows()) GTEST_SKIP() << "FIFOs, links and owners as POSIX has them";
  ScratchDir elsewhere;
  WriteFile(elsewhere / "secret", Bytes(700, 's'));
  ASSERT_TRUE(SetMode(elsewhere / "secret", 0600));
  ASSERT_TRUE(WriteAt(elsewhere / "big", (int64_t{1} << 30) - 1, "x", 1));
  struct Case {
    const char* what;
    bool (*make)(const std::string& path, const std::string& elsewhere);
    std::string err;
  } cases[] = {
      {"a link to a private file",
       [](const std::string& path, const std::string& other) {
         return MakeSymlink(other + "/secret", path);
       },
       "zelvorin-pack: extracted/ZD000 is a symbolic link, not a regular file: it is not read\n"},
      {"a link to a 1 GiB file",
       [](const std::string& path, const std::string& other) {
         return MakeSymlink(other + "/big", path);
       },
       "zelvorin-pack: extracted/ZD000 is a symbolic link, not a regular file: it is not read\n"},
      {"a 1 GiB file", [](const std::string& path,
                          const std::string&) { return WriteAt(path, (int64_t{1} << 30) - 1, "x", 1); },
       "zelvorin-pack: ZD000 is 1073741824 bytes, its record 700: a file cannot grow or shrink\n"},
      {"a FIFO", [](const std::string& path, const std::string&) { return MakeFifo(path); },
       "zelvorin-pack: extracted/ZD000 is a FIFO, not a regular file: it is not read\n"},
      {"a directory",
       [](const std::string& path, const std::string&) { return MakeDirectory(path); },
       "zelvorin-pack: extracted/ZD000 is a directory, not a regular file: it is not read\n"},
      {"a socket", [](const std::string& path, const std::string&) { return MakeSocket(path); },
       "zelvorin-pack: extracted/ZD000 is not a regular file: it is not read\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Restart();
    Image image = StandardDisk("HOLES");
    PutRecord(image, 3 * 4096, 700);
    Extract(Build(image));
    ASSERT_TRUE(RemoveFile(Dir() / "extracted/ZD000"));
    ASSERT_TRUE(t.make(Dir() / "extracted/ZD000", elsewhere.path()));
    ExpectRefused(t.err);
    RunResult dry = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted", "in.d88"});
    EXPECT_EQ(2, dry.exitStatus);
    EXPECT_EQ(t.err, dry.err);
  }
}

// The refusals in Japanese, each a whole sentence: a file of DIR that is
// not a regular file, and an OUT that is none.
TEST_F(PackTest, RefusalsInJapanese) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  RunOptions japanese;
  japanese.environment = {{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}};
  const std::vector<std::string> args = {"-d", "extracted", "-o", "out.d88", "in.d88"};
  Image image = StandardDisk("HOLES");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  ASSERT_TRUE(MakeDirectory(Dir() / "out.d88"));
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, args, japanese);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: out.d88 に書き込めません: ディレクトリで、通常のファイルではありません\n",
            run.err);
  RemoveTree(Dir() / "out.d88");
  ASSERT_TRUE(RemoveFile(Dir() / "extracted/ZD000"));
  ASSERT_TRUE(MakeDirectory(Dir() / "extracted/ZD000"));
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, args, japanese);
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("zelvorin-pack: extracted/ZD000 はディレクトリで、通常のファイルではありません。"
            "このファイルは読み込みません\n",
            run.err);
  EXPECT_TRUE(ReadFile(Dir() / "out.d88").empty());
}

// Run as root over a user's directory, the pack takes that user's files
// and refuses a third user's.
TEST_F(PackTest, OwnersAsRootSeesThem) {
  if (OnWindows() || UserId() != 0) GTEST_SKIP() << "needs root to give files away";
  Image image = StandardDisk("OWNERS");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "own");
  ASSERT_TRUE(SetOwner(Dir() / "extracted", 65534));
  for (const DirectoryEntry& entry : ListDirectory(Dir() / "extracted"))
    ASSERT_TRUE(SetOwner(Dir() / ("extracted/" + entry.name), 65534));
  RunResult run = Pack();
  EXPECT_EQ(0, run.exitStatus) << run.err;
  ExpectRoundTrip();
  ASSERT_TRUE(RemoveFile(Dir() / "out.d88"));
  ASSERT_TRUE(SetOwner(Dir() / "extracted/ZV001", 12345));
  ExpectRefused("zelvorin-pack: extracted/ZV001 belongs to another user (12345), neither the one "
                "running nor the directory's owner: it is not read\n");
}

// The container read from standard input is the input too.
TEST_F(PackTest, NeverReplacesTheStandardInput) {
  Image image = StandardDisk("STDIN");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  RunOptions options;
  options.stdinPath = Dir() / "in.d88";
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH,
                             {"-d", "extracted", "-o", "in.d88", "-"}, options);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(
      "Usage: zelvorin-pack [-d DIR] [-f FORM] [-i N] [-n] -o OUT CONTAINER\nzelvorin-pack: "
      "'in.d88' is "
      "the container itself: the pack never changes its input\nTry 'zelvorin-pack --help' "
      "for more information.\n",
      run.err);
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-d", "extracted", "-o", "out.d88", "-"},
                   options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  ExpectRoundTrip();
}

// The report is written before OUT gets its name, and the summary only
// once it has it.
TEST_F(PackTest, ReportAndNameInThatOrder) {
  Image image = StandardDisk("ORDER");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  if (!FullDevice().empty()) {
    WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});
    RunOptions full;
    full.stdoutPath = FullDevice();
    RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH,
                               {"-d", "extracted", "-o", "out.d88", "in.d88"}, full);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("zelvorin-pack: cannot write standard output: No space left on device\n", run.err);
    EXPECT_EQ("old", Text(ReadFile(Dir() / "out.d88")));
    ASSERT_TRUE(RemoveFile(Dir() / "out.d88"));
  }
  // OUT is a directory: refused before anything is written or reported.
  ASSERT_TRUE(MakeDirectory(Dir() / "out.d88"));
  RunResult run = Pack();
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("zelvorin-pack: cannot write out.d88: it is a directory, not a file\n", run.err);
  for (const DirectoryEntry& entry : ListDirectory(Dir().path()))
    EXPECT_EQ(std::string::npos, entry.name.find(".zelvorin-")) << entry.name;
}

// A dry run writes no copy: it needs no temporary directory, and a 2 GiB
// sparse container costs what its data costs.
TEST_F(PackTest, ADryRunWritesNothing) {
  Image image = StandardDisk("DRY");
  PutRecord(image, 3 * 4096, 700);
  Bytes container = Build(image);
  Extract(container);
  Edit("ZD000", 10, "dry");
  // Windows files are not sparse unless asked to be: there, a small one.
  if (!OnWindows()) {
    ASSERT_TRUE(WriteAt(Dir() / "in.d88", (int64_t{2} << 30) - 1, "e", 1));
  }
  ScratchDir temporary;
  RunOptions options;
  options.environment = TemporaryDirectoryVariables(temporary.path());
  RunResult run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted", "in.d88"},
                             options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("ZD000 trk=04 sec= 1 size= 700: 3 bytes in track index 3 R 1\n"
            "zelvorin-pack: 1 file changed, 1 sector would be written (dry run: nothing "
            "written)\n",
            run.out);
  EXPECT_TRUE(ListDirectory(temporary.path()).empty());
  EXPECT_EQ(std::vector<std::string>({"extracted", "in.d88"}), [&] {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : ListDirectory(Dir().path())) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }());
  options.environment = TemporaryDirectoryVariables(Dir() / "nonexistent");
  run = RunProgram(Dir().path(), ZELVORIN_PACK_PATH, {"-n", "-d", "extracted", "in.d88"}, options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
}

// With a stray record file of another disk in DIR the pack must refuse;
// a system call that fails on the way may make it fail instead, but never
// succeed, and OUT stays as it was.
TEST_F(PackTest, AFailedCallNeverTurnsARefusalIntoSuccess) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "the programs run under an emulator";
  Image image = StandardDisk("STRAY");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  WriteFile(Dir() / "extracted/ZD007", {'x'});
  const std::vector<std::string> args = {"-d", "extracted", "-o", "out.d88", "in.d88"};
  for (const char* call : {"openat", "read", "getdents64", "fcntl", "newfstatat", "fstat",
                           "close"}) {
    for (int n = 1; n <= 12; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});
      std::vector<std::string> traced = {
          "-qq", "-o", "/dev/null", "-e", std::string("trace=") + call, "-e",
          std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n),
          ZELVORIN_PACK_PATH};
      traced.insert(traced.end(), args.begin(), args.end());
      RunOptions options;
      options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
      RunResult run = RunProgram(Dir().path(), "/usr/bin/strace", traced, options);
      EXPECT_NE(0, run.exitStatus);
      EXPECT_EQ("old", Text(ReadFile(Dir() / "out.d88").size() < 16 ? ReadFile(Dir() / "out.d88")
                                                                      : Bytes{'n', 'e', 'w'}));
    }
  }
}

// The failures a pack must not pass over, each with its one outcome: the
// close of the written copy and its rename fail: status 1, the reason
// said, OUT as it was and no temporary left.
TEST_F(PackTest, AFailedCloseOrRenameOfTheCopyFails) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "the programs run under an emulator";
  Image image = StandardDisk("CLOSE");
  PutRecord(image, 3 * 4096, 700);
  Extract(Build(image));
  Edit("ZD000", 10, "new");
  const std::vector<std::string> args = {"-d", "extracted", "-o", "out.d88", "in.d88"};
  // Which close is the copy's (the first of a descriptor of the
  // temporary), and which call renames.
  std::string trace = Dir() / "calls.txt";
  std::vector<std::string> traced = {"-qq", "-y", "-o", trace, "-e",
                                     "trace=close,rename,renameat,renameat2", ZELVORIN_PACK_PATH};
  traced.insert(traced.end(), args.begin(), args.end());
  RunOptions untraced;  // LeakSanitizer does not run under a tracer
  untraced.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});  // as in the runs below: it is looked at
  ASSERT_EQ(0, RunProgram(Dir().path(), "/usr/bin/strace", traced, untraced).exitStatus);
  std::string calls = Text(ReadFile(trace));
  ASSERT_TRUE(RemoveFile(trace));
  ASSERT_TRUE(RemoveFile(Dir() / "out.d88"));
  int closes = 0, closeOfCopy = 0;
  std::string rename;
  for (size_t at = 0; at < calls.size(); at = calls.find('\n', at) + 1) {
    std::string line = calls.substr(at, calls.find('\n', at) - at);
    if (line.compare(0, 6, "close(") == 0) {
      ++closes;
      if (closeOfCopy == 0 && line.find(".out.d88.zelvorin-") != std::string::npos)
        closeOfCopy = closes;
    } else if (rename.empty()) {
      rename = line.substr(0, line.find('('));
    }
  }
  ASSERT_NE(0, closeOfCopy) << calls;
  ASSERT_NE("", rename) << calls;
  struct Case {
    std::string inject;
    std::string err;
  } cases[] = {
      {"close:error=EIO:when=" + std::to_string(closeOfCopy),
       "zelvorin-pack: cannot write out.d88: Input/output error\n"},
      {rename + ":error=EXDEV", "zelvorin-pack: cannot write out.d88: Invalid cross-device link\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.inject);
    const std::string call = t.inject.substr(0, t.inject.find(':'));
    // The sanitizers' runtime closes descriptors of its own now and then,
    // so the number of a close differs from run to run there.
    if (ZELVORIN_SANITIZED && call == "close") continue;
    WriteFile(Dir() / "out.d88", {'o', 'l', 'd'});
    std::vector<std::string> injected = {"-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                         "inject=" + t.inject, ZELVORIN_PACK_PATH};
    injected.insert(injected.end(), args.begin(), args.end());
    RunOptions options;
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    RunResult run = RunProgram(Dir().path(), "/usr/bin/strace", injected, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(t.err, run.err);
    // The report is out before OUT would get its name; a close that
    // fails comes before it.
    EXPECT_EQ(call == "close" ? "" : "ZD000 trk=04 sec= 1 size= 700: 3 bytes in track index 3 R 1\n",
              run.out);
    EXPECT_EQ("old", Text(ReadFile(Dir() / "out.d88")));
    for (const DirectoryEntry& entry : ListDirectory(Dir().path()))
      EXPECT_EQ(std::string::npos, entry.name.find(".zelvorin-")) << entry.name;
  }
}

// Random containers, random edits of their files: the pack either refuses
// and writes nothing, or zelvorin extracts from OUT the same lines and
// exactly the edited files, and OUT is the container's size.
TEST_F(PackTest, RandomContainersAndEdits) {
  int packed = 0, refused = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    Restart();
    Bytes container = RandomContainer(seed);
    Extract(container);
    std::vector<DirectoryEntry> files = ListDirectory(Dir() / "extracted");
    unsigned state = seed * 2654435761u;
    auto next = [&state](unsigned n) { state = state * 1103515245u + 12345u; return (state >> 8) % n; };
    for (int edits = 1 + static_cast<int>(next(3)); edits > 0 && !files.empty(); --edits) {
      const std::string name = files[next(static_cast<unsigned>(files.size()))].name;
      Bytes bytes = ReadFile(Dir() / ("extracted/" + name));
      if (bytes.empty()) continue;
      const char kValues[] = {'e', 'd', '\x01', '\xFD', '\0'};
      bytes[next(static_cast<unsigned>(bytes.size()))] = static_cast<unsigned char>(kValues[next(5)]);
      WriteFile(Dir() / ("extracted/" + name), bytes);
    }
    RunResult run = Pack();
    ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 2) << run.err;
    if (run.exitStatus == 2) {
      EXPECT_NE("", run.err);
      EXPECT_TRUE(ReadFile(Dir() / "out.d88").empty());
      ++refused;
      continue;
    }
    EXPECT_EQ(container.size(), ReadFile(Dir() / "out.d88").size());
    ExpectRoundTrip();
    ++packed;
  }
  // Both ways are taken.
  EXPECT_GE(packed, 10);
  EXPECT_GE(refused, 5);
}

}  // namespace
