// zelvorin-patch as its users run it: a patch made on one dump of a disk
// applies to another dump of it, refuses a disk it was not made for, and
// writes nothing then.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

constexpr int64_t kTrackLength = 16 * 272;

// A disk with records in the load, two of them overlapping.
Image Disk(const std::string& name) {
  Image image = StandardDisk(name);
  PutRecord(image, 3 * 4096 + 4 * 256, 700);
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});
  return image;
}

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ReadFile(ZELVORIN_PATCH_PATH).empty() && !OnWindows()) GTEST_SKIP() << "not built";
    WriteFile(dir_ / "a.d88", Build(Disk("FIRST DUMP")));
    ASSERT_TRUE(MakeDirectory(dir_ / "edited"));
    ASSERT_EQ(0, Run(ZELVORIN_PATH, {"-q", "-d", "edited", "a.d88"}).exitStatus);
    Edit("ZD000", 10, "PATCHED");
    Edit("VOICE.BIN", 5, "V");
    Edit("ZV001", 0, "short");
  }

  RunResult Run(const char* program, const std::vector<std::string>& args) {
    return RunProgram(dir_.path(), program, args);
  }

  void Edit(const std::string& name, size_t offset, const std::string& bytes) {
    Bytes file = ReadFile(dir_ / ("edited/" + name));
    ASSERT_LE(offset + bytes.size(), file.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(offset));
    WriteFile(dir_ / ("edited/" + name), file);
  }

  // What zelvorin extracts from image index of path: its lines and files.
  std::pair<std::string, Files> Extract(const std::string& path, int index) {
    ScratchDir out;
    RunResult run =
        RunProgram(out.path(), ZELVORIN_PATH, {"-q", "-i", std::to_string(index), path});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    return {run.out, out.Files()};
  }

  void Create() {
    RunResult run = Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "edited", "-o", "p.zip", "a.d88"});
    ASSERT_EQ(0, run.exitStatus) << run.err;
    ASSERT_EQ(
        "ZD000 trk=04 sec= 5 size= 700: 7 bytes in track index 3 R 5\n"
        "VOICE.BIN: 1 byte in track index 76 R 16\n"
        "ZV001: 4 bytes in track index 77 R 5\n"
        "zelvorin-patch: 3 files changed, patch written to p.zip\n",
        run.out);
  }

  // Applies p.zip to container; refused: status 2, exactly err, no OUT.
  void ExpectRefused(const Bytes& container, const std::string& err) {
    WriteFile(dir_ / "b.d88", container);
    RunResult run = Run(ZELVORIN_PATCH_PATH, {"--apply", "-o", "out.d88", "p.zip", "b.d88"});
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(err, run.err);
    EXPECT_TRUE(ReadFile(dir_ / "out.d88").empty());
  }

  ScratchDir dir_;
};

// Another dump of the same disk: another name, write-protect and media
// byte, the sectors of every track in another order, two tracks stored
// in each other's place, extra tracks, a sector no output reads, and the
// image second in a chain. The patched copy gives zelvorin's lines for
// that dump and the edited files where the patch changes them.
TEST_F(PatchTest, AppliesToAnotherDumpOfTheDisk) {
  Create();
  if (!OnWindows() && !ReadFile("/usr/bin/unzip").empty()) {
    EXPECT_EQ(0, RunProgram(dir_.path(), "/usr/bin/unzip", {"-tq", "p.zip"}).exitStatus);
  }
  Image other = Disk("SECOND DUMP");
  other.writeProtect = 0x10;
  other.mediaType = 0x20;
  for (Track& track : other.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
  for (int t = 80; t < 84; ++t) other.tracks.push_back(StandardTrack(t));
  other.tracks[5].sectors.push_back(MakeSector(2, 1, 17, 1, 256, 0x77));  // no run reads R 17
  Bytes container = Build({StandardDisk("ANOTHER DISK"), other});
  const size_t image1 = 688 + 80 * kTrackLength;
  // Track index 3 and 20 of image 1 change places in the file.
  std::vector<unsigned char> three(container.begin() + image1 + 688 + 3 * kTrackLength,
                                   container.begin() + image1 + 688 + 4 * kTrackLength);
  std::copy(container.begin() + image1 + 688 + 20 * kTrackLength,
            container.begin() + image1 + 688 + 21 * kTrackLength,
            container.begin() + image1 + 688 + 3 * kTrackLength);
  std::copy(three.begin(), three.end(), container.begin() + image1 + 688 + 20 * kTrackLength);
  PutLe32(container, image1 + 0x20 + 3 * 4, 688 + 20 * kTrackLength);
  PutLe32(container, image1 + 0x20 + 20 * 4, 688 + 3 * kTrackLength);
  WriteFile(dir_ / "b.d88", container);

  RunResult run =
      Run(ZELVORIN_PATCH_PATH, {"--apply", "-i", "1", "-o", "out.d88", "p.zip", "b.d88"});
  ASSERT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ(
      "ZD000 trk=04 sec= 5 size= 700: 7 bytes in track index 3 R 5\n"
      "VOICE.BIN: 1 byte in track index 76 R 16\n"
      "ZV001: 4 bytes in track index 77 R 5\n"
      "zelvorin-patch: 3 files changed, 3 sectors written to out.d88\n",
      run.out);
  auto [lines, files] = Extract(dir_ / "b.d88", 1);
  auto [patchedLines, patched] = Extract(dir_ / "out.d88", 1);
  EXPECT_EQ(lines, patchedLines);
  const Files edited = ScratchDir::Contents(dir_ / "edited");
  for (const auto& [name, bytes] : patched) {
    bool changed = name == "ZD000" || name == "VOICE.BIN" || name == "ZV001";
    EXPECT_EQ(changed ? edited.at(name) : files.at(name), bytes) << name;
  }
  EXPECT_EQ(container.size(), ReadFile(dir_ / "out.d88").size());
}

// Applied to the dump it was made from, the patch writes the very bytes
// zelvorin-pack writes from the edited files.
TEST_F(PatchTest, OnItsOwnSourceItWritesWhatThePackWrites) {
  Create();
  ASSERT_EQ(0, Run(ZELVORIN_PATCH_PATH, {"--apply", "-o", "out.d88", "p.zip", "a.d88"}).exitStatus);
  ASSERT_EQ(0, Run(ZELVORIN_PACK_PATH, {"-d", "edited", "-o", "packed.d88", "a.d88"}).exitStatus);
  EXPECT_EQ(ReadFile(dir_ / "packed.d88"), ReadFile(dir_ / "out.d88"));
  // A dry run says the same and writes nothing.
  RunResult run = Run(ZELVORIN_PATCH_PATH, {"--apply", "-n", "p.zip", "a.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("zelvorin-patch: 3 files changed, 3 sectors would be written (dry run: "
                         "nothing written)\n"));
  // Five bytes changed make a patch of at most 3 KB, its README in
  // Japanese and English, each saying all of it, included.
  EXPECT_LE(ReadFile(dir_ / "p.zip").size(), 3072u);
}

// A disk the patch was not made for, and a change the pack would refuse.
TEST_F(PatchTest, RefusesWhatItWasNotMadeFor) {
  Create();
  RunResult listed = Run(ZELVORIN_PATCH_PATH, {"--list", "p.zip"});
  ASSERT_EQ(0, listed.exitStatus);
  const size_t at = listed.out.find("ZD000: 700 bytes, source sha256 ");
  ASSERT_NE(std::string::npos, at);
  const std::string source = listed.out.substr(at + 32, 64);

  Image changed = Disk("CHANGED");
  PutDiskBytes(changed, 3 * 4096 + 4 * 256 + 100, {'c'});  // ZD000 byte 100
  WriteFile(dir_ / "b.d88", Build(changed));
  RunResult run = Run(ZELVORIN_PATCH_PATH, {"--apply", "-o", "out.d88", "p.zip", "b.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ(0u, run.err.find("zelvorin-patch: ZD000 is not the file the patch was made from: "
                             "its SHA-256 is "));
  EXPECT_NE(std::string::npos, run.err.find(", the patch's source " + source + "\n"));
  EXPECT_TRUE(ReadFile(dir_ / "out.d88").empty());

  ExpectRefused(Build(StandardDisk("NO RECORDS")),
                "zelvorin-patch: the patch changes ZD000, which image 0 of b.d88 does not have: "
                "its records are none\n");
  // ZD000 with its own bytes, but inside DRIVER1.BIN's sectors: the change
  // would alter DRIVER1.BIN, which the patch does not change.
  Image inside = StandardDisk("INSIDE");
  PutRecord(inside, 76 * 4096 + 4 * 256, 700);
  ExpectRefused(Build(inside),
                "zelvorin-patch: DRIVER1.BIN is unchanged, but the change to ZD000 alters its "
                "bytes 266-272: this disk lays out its files otherwise than the one the patch "
                "was made from\n");
  // A patch of the overlapping records, on a disk with only the first:
  // every file it lacks is named.
  Edit("ZD001", 300, "o");
  Edit("ZD002", 44, "o");
  ASSERT_EQ(0, Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "edited", "-o", "p.zip", "a.d88"})
                   .exitStatus);
  Image one = StandardDisk("ONE RECORD");
  PutRecord(one, 3 * 4096 + 4 * 256, 700);
  ExpectRefused(Build(one),
                "zelvorin-patch: the patch changes ZD001, which image 0 of b.d88 does not have: "
                "its records are 1 (ZD000-ZD000)\n"
                "zelvorin-patch: the patch changes ZD002, which image 0 of b.d88 does not have: "
                "its records are 1 (ZD000-ZD000)\n");
}

// A patch unzipped and zipped again with another tool, under a top folder,
// and the same files in a directory, apply alike.
TEST_F(PatchTest, ReZippedOrUnzippedItStillApplies) {
  if (OnWindows() || ReadFile("/usr/bin/unzip").empty() || ReadFile("/usr/bin/zip").empty())
    GTEST_SKIP() << "needs zip and unzip of a POSIX system";
  Create();
  ASSERT_TRUE(MakeDirectory(dir_ / "top"));
  ASSERT_EQ(0, RunProgram(dir_ / "top", "/usr/bin/unzip", {"-q", "../p.zip"}).exitStatus);
  ASSERT_EQ(0, Run("/usr/bin/zip", {"-qr", "again.zip", "top"}).exitStatus);
  // Unzipped from a macOS ZIP: __MACOSX beside the files, or beside the
  // one folder that holds them.
  ASSERT_TRUE(MakeDirectory(dir_ / "mac"));
  ASSERT_EQ(0, RunProgram(dir_ / "mac", "/usr/bin/unzip", {"-q", "../p.zip"}).exitStatus);
  ASSERT_TRUE(MakeDirectory(dir_ / "mac/__MACOSX"));
  WriteFile(dir_ / "mac/__MACOSX/._ZD000.bps", {0, 5, 22, 7});
  ASSERT_TRUE(MakeDirectory(dir_ / "macfolder"));
  ASSERT_EQ(0, Run("/bin/cp", {"-r", "top", "macfolder/top"}).exitStatus);
  ASSERT_TRUE(MakeDirectory(dir_ / "macfolder/__MACOSX"));
  ASSERT_TRUE(MakeDirectory(dir_ / "macfolder/__MACOSX/top"));
  WriteFile(dir_ / "macfolder/__MACOSX/top/._ZD000.bps", {0, 5, 22, 7});
  for (const char* patch : {"again.zip", "top", "mac", "macfolder"}) {
    SCOPED_TRACE(patch);
    RunResult run = Run(ZELVORIN_PATCH_PATH, {"--apply", "-o", "out.d88", patch, "a.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ(ScratchDir::Contents(dir_ / "edited"), Extract(dir_ / "out.d88", 0).second);
  }
}

// The patch is the same file in every language of the run: its README is
// one text in Japanese and English.
TEST_F(PatchTest, TheSamePatchInEveryLanguage) {
  Create();
  RunOptions options;
  options.environment = {{"LANG", "ja_JP.UTF-8"}};
  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATCH_PATH,
                             {"--create", "-d", "edited", "-o", "ja.zip", "a.d88"}, options);
  ASSERT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ(ReadFile(dir_ / "p.zip"), ReadFile(dir_ / "ja.zip"));
}

// A damaged patch, applied: why, in the user's language (the bytes of
// the English under LANG=C), naming the patch, not the container tried
// after it. The archive cut short (the ZIP's reason), an entry whose
// local header disagrees with the directory (the entry's, through why it
// cannot be extracted; from a file and from standard input, which cannot
// be read twice), and a folder whose .bps is cut short (the BPS reason).
TEST_F(PatchTest, ADamagedPatchSaysWhyInTheUsersLanguage) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  Create();
  const Bytes zip = ReadFile(dir_ / "p.zip");
  WriteFile(dir_ / "cut.zip", Bytes(zip.begin(), zip.begin() + 300));
  // The local header of ZD000.bps (its name at 30, before the directory
  // names it): its CRC32 at 14.
  const std::string text(zip.begin(), zip.end());
  const size_t header = text.find("ZD000.bps") - 30;
  ASSERT_EQ(0u, text.compare(header, 4, std::string("PK\x03\x04", 4)));
  Bytes crc = zip;
  crc[header + 14] ^= 0xFF;
  WriteFile(dir_ / "crc.zip", crc);
  ASSERT_TRUE(MakeDirectory(dir_ / "folder"));
  const std::string hash(64, '0');
  const std::string line = hash + "  ZD000\n";
  WriteFile(dir_ / "folder/source.sha256", Bytes(line.begin(), line.end()));
  WriteFile(dir_ / "folder/target.sha256", Bytes(line.begin(), line.end()));
  WriteFile(dir_ / "folder/ZD000.bps", {'B', 'P', 'S', '1', 0, 0});
  struct Case {
    const char* patch;
    const char* english;
    const char* japanese;
    const char* input;  // the patch given on standard input, or nullptr
  } cases[] = {
      {"cut.zip", "zelvorin-patch: cut.zip: not a ZIP archive, or cut short: it has no end record\n",
       "zelvorin-patch: cut.zip: ZIP アーカイブではないか、途中で切れています。"
       "終端レコードがありません\n", nullptr},
      {"crc.zip",
       "zelvorin-patch: crc.zip: ZD000.bps cannot be extracted: the local header of ZD000.bps "
       "disagrees with the central directory on its size or CRC32\n",
       "zelvorin-patch: crc.zip: ZD000.bps を展開できません: ZD000.bps の大きさか CRC32 が"
       "ローカルヘッダとセントラルディレクトリで食い違っています\n", nullptr},
      {"folder",
       "zelvorin-patch: folder: folder/ZD000.bps: truncated: 6 bytes, fewer than the 19 of any "
       "patch\n",
       "zelvorin-patch: folder: folder/ZD000.bps: 途中で切れています。6 バイトしかなく、"
       "どのパッチにもある 19 バイトに足りません\n", nullptr},
      {"-",
       "zelvorin-patch: standard input: ZD000.bps cannot be extracted: the local header of "
       "ZD000.bps disagrees with the central directory on its size or CRC32\n",
       "zelvorin-patch: 標準入力 (-): ZD000.bps を展開できません: ZD000.bps の大きさか CRC32 が"
       "ローカルヘッダとセントラルディレクトリで食い違っています\n",
       "crc.zip"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.patch);
    for (bool japanese : {false, true}) {
      RunOptions options;
      options.environment = {{"LANG", japanese ? "C.UTF-8" : "C"},
                             {"LANGUAGE", japanese ? "ja" : ""}};
      if (t.input != nullptr) options.stdinPath = dir_ / t.input;
      RunResult run = RunProgram(dir_.path(), ZELVORIN_PATCH_PATH,
                                 {"--apply", "-o", "out.d88", t.patch, "a.d88"}, options);
      EXPECT_EQ(2, run.exitStatus);
      EXPECT_EQ("", run.out);
      EXPECT_EQ(japanese ? t.japanese : t.english, run.err);
      EXPECT_TRUE(ReadFile(dir_ / "out.d88").empty());
    }
  }
}

// Create refuses what the pack refuses, and an edit of nothing.
TEST_F(PatchTest, CreateRefusesWhatThePackRefuses) {
  WriteFile(dir_ / "edited/ZD000", Bytes(702, 'x'));
  RunResult run = Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "edited", "-o", "p.zip", "a.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("zelvorin-patch: ZD000 is 702 bytes, its record 700: a file cannot grow or shrink\n",
            run.err);
  ASSERT_TRUE(MakeDirectory(dir_ / "same"));
  ASSERT_EQ(0, Run(ZELVORIN_PATH, {"-q", "-d", "same", "a.d88"}).exitStatus);
  run = Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "same", "-o", "p.zip", "a.d88"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("zelvorin-patch: no file of same/ differs from image 0 of a.d88: no patch written\n",
            run.err);
  EXPECT_TRUE(ReadFile(dir_ / "p.zip").empty());
}

// What README.txt says the patch was made from: the digests zelvorin-info
// --hash gives of the container and of the image, which --list shows.
TEST_F(PatchTest, SaysWhatItWasMadeFrom) {
  WriteFile(dir_ / "chain.d88", Build({StandardDisk("FIRST"), Disk("SECOND")}));
  ASSERT_TRUE(MakeDirectory(dir_ / "second"));
  ASSERT_EQ(0, Run(ZELVORIN_PATH, {"-q", "-i", "1", "-d", "second", "chain.d88"}).exitStatus);
  Bytes file = ReadFile(dir_ / "second/ZD000");
  file[10] = 'x';
  WriteFile(dir_ / "second/ZD000", file);
  ASSERT_EQ(0, Run(ZELVORIN_PATCH_PATH,
                   {"--create", "-i", "1", "-d", "second", "-o", "p.zip", "chain.d88"})
                   .exitStatus);
  RunResult listed = Run(ZELVORIN_PATCH_PATH, {"--list", "p.zip"});
  ASSERT_EQ(0, listed.exitStatus) << listed.err;
  RunResult hashed = Run(ZELVORIN_INFO_PATH, {"--hash", "-i", "1", "chain.d88"});
  auto block = [&](const char* first, const char* next) {
    const size_t from = hashed.out.find(first), to = hashed.out.find(next);
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos) << hashed.out;
    return hashed.out.substr(from, to - from);
  };
  EXPECT_NE(std::string::npos,
            listed.out.find("It was made from chain.d88, image 1:\n" +
                            block("  the container,", "  image 0,") +
                            block("  image 1,", "  the disk zelvorin loads") +
                            block("  the disk zelvorin loads", "extraction check")))
      << listed.out;
}

TEST_F(PatchTest, CommandLine) {
  Create();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"a.d88"}, "one of --create, --apply and --list is needed"},
      {{"--create", "--apply", "-o", "x", "a.d88"},
       "only one of --create, --apply and --list may be given"},
      {{"--create", "a.d88"}, "missing -o PATCH"},
      {{"--create", "-o", "a.d88", "a.d88"},
       "'a.d88' is the container itself: the patch never changes its input"},
      {{"--apply", "-o", "x.d88", "p.zip"}, "missing container"},
      {{"--apply", "-o", "x.d88", "p.zip", "a.d88", "b.d88", "c.d88"}, "extra operand 'b.d88'"},
      {{"--apply", "p.zip", "a.d88"}, "missing -o OUT (or -n)"},
      {{"--apply", "-o", "./p.zip", "p.zip", "a.d88"},
       "'./p.zip' is an input: the patch never changes its inputs"},
      {{"--apply", "-o", "a.d88", "p.zip", "a.d88"},
       "'a.d88' is an input: the patch never changes its inputs"},
      {{"--apply", "-o", "", "p.zip", "a.d88"}, "-o needs a file name, not ''"},
      // The report takes standard output.
      {{"--apply", "-o", "-", "p.zip", "a.d88"},
       "-o needs a file name, not '-': the report goes to standard output"},
      {{"--create", "-d", "edited", "--output=-", "a.d88"},
       "-o needs a file name, not '-': the report goes to standard output"},
      {{"--list", "-i", "1", "p.zip"}, "--list takes a patch and no other option"},
      {{"--apply", "-i", "x", "-n", "p.zip", "a.d88"}, "invalid image number 'x'"},
      {{"--create", "-n", "-o", "q.zip", "a.d88"}, "-n is for --apply"},
      // The container where the patch belongs, and the patch after it.
      {{"--apply", "-o", "out.d88", "a.d88", "p.zip"},
       "'a.d88' is no patch, but 'p.zip' is one: PATCH and CONTAINER are swapped (the patch "
       "comes first)"},
      {{"--apply", "-n", "edited", "p.zip"},
       "'edited' is no patch, but 'p.zip' is one: PATCH and CONTAINER are swapped (the patch "
       "comes first)"},
  };
  const std::string usage =
      "Usage: zelvorin-patch --create [-d DIR] [-f FORM] [-i N] -o PATCH CONTAINER\n"
      "       zelvorin-patch --apply [-f FORM] [-i N] [-n] -o OUT PATCH CONTAINER\n"
      "       zelvorin-patch --list PATCH\n";
  for (const Case& t : cases) {
    SCOPED_TRACE(t.reason);
    RunResult run = Run(ZELVORIN_PATCH_PATH, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(usage + "zelvorin-patch: " + t.reason +
                  "\nTry 'zelvorin-patch --help' for more information.\n",
              run.err);
    EXPECT_TRUE(ReadFile(dir_ / "-").empty());  // no file named "-"
    EXPECT_TRUE(ReadFile(dir_ / "q.zip").empty());
    EXPECT_TRUE(ReadFile(dir_ / "out.d88").empty());
  }
  RunResult version = Run(ZELVORIN_PATCH_PATH, {"--version"});
  EXPECT_EQ(0, version.exitStatus);
  EXPECT_EQ(VersionText("zelvorin-patch"), version.out);
  // Outputs that cannot be written: status 1, said, and no summary.
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  struct Failure {
    std::vector<std::string> args;
    std::string err;
  } failures[] = {
      {{"--create", "-d", "edited", "-o", "sub/", "a.d88"},
       "zelvorin-patch: cannot write sub/: Is a directory\n"},
      {{"--apply", "-o", "missing/out.d88", "p.zip", "a.d88"},
       "zelvorin-patch: cannot write missing/out.d88: No such file or directory\n"},
  };
  for (const Failure& t : failures) {
    SCOPED_TRACE(t.err);
    RunResult run = Run(ZELVORIN_PATCH_PATH, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(t.err, run.err);
  }
  // A report that cannot be written leaves no patch.
  if (!FullDevice().empty()) {
    RunResult full = RunProgram(dir_.path(), ZELVORIN_PATCH_PATH,
                                {"--create", "-d", "edited", "-o", "q.zip", "a.d88"}, FullDevice());
    EXPECT_EQ(1, full.exitStatus);
    EXPECT_EQ("zelvorin-patch: cannot write standard output: No space left on device\n", full.err);
    for (const auto& [name, bytes] : dir_.Files())
      EXPECT_EQ(std::string::npos, name.find("q.zip")) << name;  // nor a temporary
  }
  // A file too large to be a patch is not read whole.
  if (!OnWindows()) {
    ASSERT_TRUE(WriteAt(dir_ / "huge.zip", (int64_t{65} << 20) - 1, "z", 1));
    RunResult run = Run(ZELVORIN_PATCH_PATH, {"--list", "huge.zip"});
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("zelvorin-patch: huge.zip is larger than 64 MiB: not a patch of zelvorin-patch\n",
              run.err);
  }
  // Not a patch: status 2; not there: status 1.
  WriteFile(dir_ / "not.zip", {'P', 'K'});
  RunResult run = Run(ZELVORIN_PATCH_PATH, {"--list", "not.zip"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ(0u, run.err.find("zelvorin-patch: not.zip: "));
  run = Run(ZELVORIN_PATCH_PATH, {"--list", "missing.zip"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-patch: cannot open missing.zip: No such file or directory\n", run.err);
}

}  // namespace
