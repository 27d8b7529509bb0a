// zelvorin-convert as its users run it: exit status, both streams byte for
// byte and every file of its directory, for what only a process shows.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/extraction_check.h"
#include "common/extractor.h"
#include "common/file_replacement.h"
#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/memory_directory.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

// The two synopsis lines that precede a complaint about the command line. Failures that are not
// about the usage, such as a file that cannot be opened, are expected without them.
const char kUsage[] =
    "Usage: zelvorin-convert [-i N] [--force] [--replace] [--from=FORM] [--to=FORM] IN OUT\n"
    "       zelvorin-convert --batch --to=FORM [--replace] [--force] IN...\n";

// Puts together the whole standard error of a wrong command line: the synopsis, the reason after
// the program's name, then the hint at --help. Tests compare it byte for byte, so a change to the
// program's wording has to be made here too.
std::string Usage(const std::string& reason) {
  return kUsage + std::string("zelvorin-convert: ") + reason +
         "\nTry 'zelvorin-convert --help' for more information.\n";
}

// A raw dump whose every sector is unique.
Bytes RawPattern(size_t length = 327680) {
  Bytes raw;
  // Sectors go in by track and then by R from 1, so sector R of track t starts at t * 4096 + (R -
  // 1) * 256. The tests that look into a raw image count on this layout.
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      Bytes sector = SectorPattern(t, r);
      raw.insert(raw.end(), sector.begin(), sector.end());
    }
  }
  // Cuts the dump short or pads it past the disk's end: 327423 leaves 255 bytes of track 79 R 15
  // and drops R 16, while 327681 adds a single 0x5A. The padding is not zero, so it differs from
  // the zeros written for sectors that were not read.
  raw.resize(length, 0x5A);
  return raw;
}

// A standard disk with two records, one across the fixed extracts'
// tracks, and its sectors out of order in one track.
Image Disk(const std::string& name = "GAME") {
  Image disk = StandardDisk(name);
  // The offset counts as in a raw image: 3 * 4096 + 4 * 256 is track 3, R 5. 700 bytes from there
  // take three sectors and stay inside the track.
  PutRecord(disk, 3 * 4096 + 4 * 256, 700);
  // Starts in R 16, the last sector of track 76, so only 256 of the 600 bytes fit there and the
  // rest runs on into track 77.
  PutRecord(disk, 76 * 4096 + 15 * 256, 600);
  // Exchanges the first and the tenth sector as stored. Their numbers move with them, so a
  // conversion that copied sectors in stored order instead of by R would misplace both.
  std::swap(disk.tracks[5].sectors[0], disk.tracks[5].sectors[9]);
  return disk;
}

// Runs the built program in a directory of the test's own, and reads containers in memory with the
// project's own extractor and check. What the program wrote is thus judged by other means than the
// program's messages.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty read stands for a program that is not there. Skipping in SetUp keeps the test's
    // body from running; on Windows the tests go ahead whatever the read gives.
    if (ReadFile(ZELVORIN_CONVERT_PATH).empty() && !OnWindows()) GTEST_SKIP() << "not built";
  }
  // The program starts with dir_ as its working directory, so tests pass bare names such as
  // "a.d88" and find the same bare names in the messages.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunProgram(dir_.path(), ZELVORIN_CONVERT_PATH, args, options);
  }
  // What zelvorin extracts from path (the extractor, in memory): its
  // lines and files.
  std::pair<std::string, Files> Extract(const std::string& path) {
    // One extractor serves the whole process, across calls and tests. Comparing two extractions
    // therefore relies on the first leaving nothing behind that changes the second.
    static Extractor extractor;
    DiskImage image;
    Bytes container = Read(path);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one. After a failure here the helper still runs on.
    EXPECT_TRUE(image.OpenMemory(container.data(), static_cast<int64_t>(container.size())));
    Extraction extraction;
    EXPECT_TRUE(ExtractIntoMemory(extractor, image, 0, &extraction));
    Files files;
    // The map orders files by name, so two extractions compare equal whatever order they came in.
    // Of two files with one name, only the later would be kept.
    for (const auto& [name, bytes] : extraction.files) files[name] = Text(bytes);
    return {extraction.lines, files};
  }
  // What the extraction check (zelvorin-info's) prints for path.
  std::string Check(const std::string& path) {
    DiskImage image;
    Bytes container = Read(path);
    EXPECT_TRUE(image.OpenMemory(container.data(), static_cast<int64_t>(container.size())));
    return Captured([&](std::FILE* out) { CheckExtraction(image, 0, out); });
  }
  // A file that is missing reads as empty bytes, which is how tests see that an output was not
  // written or a leftover is gone. It cannot tell a missing file from an empty one.
  Bytes Read(const std::string& name) const { return ReadFile(dir_ / name); }

  // gtest builds a new fixture object for each test, so a test starts with its own directory and
  // the names used in one do not clash with those in another.
  ScratchDir dir_;
};

TEST_F(ConvertTest, HelpAndVersion) {
  RunResult version = Run({"--version"});
  EXPECT_EQ(0, version.exitStatus);
  EXPECT_EQ(0u, version.out.find(std::string("zelvorin-convert ") + ZELVORIN_VERSION + "\n"
                                 "Copyright (C) "));
  // The operand names a file that does not exist and has no OUT beside it: --help is answered
  // before the operands are looked at.
  RunResult help = Run({"--help", "a.d88"});
  EXPECT_EQ(0, help.exitStatus);
  EXPECT_EQ(0u, help.out.find("Usage: zelvorin-convert [OPTION]... IN OUT\n"
                              "       zelvorin-convert --batch --to=FORM [OPTION]... IN...\n"));
  EXPECT_EQ("", help.err);
}

TEST_F(ConvertTest, WrongCommandLines) {
  // The only file there is. It makes the cases in which OUT exists possible; the other names in
  // the table are of files that do not exist, so those complaints come from the command line
  // alone.
  WriteFile(dir_ / "a.d88", Build(Disk()));
  // Each row is a label, the arguments and the whole expected error text. Some rows need their
  // exact spelling: "./a.d88" shows that IN and OUT are compared as files and not as strings, and
  // --to=raw is there so that the complaint about two d88 names does not come first. An extension
  // may be in capitals (b.D77), but the value of --from or --to may not.
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_CONVERT_PATH,
      {
          {"nothing", {}, Usage("missing IN and OUT")},
          {"no OUT", {"a.d88"}, Usage("missing OUT after 'a.d88'")},
          {"three operands", {"a.d88", "b.2d", "c.2d"}, Usage("extra operand 'c.2d'")},
          {"OUT -", {"a.d88", "-"}, Usage("OUT cannot be standard output: name a file")},
          {"OUT ''", {"a.d88", ""}, Usage("OUT needs a file name, not ''")},
          {"IN - without --from",
           {"-", "b.2d"},
           Usage("standard input needs --from=d88 or --from=raw")},
          {"IN of no form",
           {"a.img", "b.2d"},
           Usage("the name 'a.img' does not tell its form (.d88, .d77 or .2d): give --from=d88 "
                 "or --from=raw")},
          {"OUT of no form",
           {"a.d88", "b.img"},
           Usage("the name 'b.img' does not tell its form (.d88, .d77 or .2d): give --to=d88 or "
                 "--to=raw")},
          {"both D88 by name",
           {"a.d88", "b.D77"},
           Usage("IN and OUT are both d88: nothing to convert")},
          {"both raw, one by option",
           {"--to=raw", "a.2d", "b.d88"},
           Usage("IN and OUT are both raw: nothing to convert")},
          {"OUT is IN",
           {"--to=raw", "a.d88", "./a.d88"},
           Usage("'./a.d88' is the input itself: a conversion never changes its input")},
          {"a form misspelt",
           {"--from=2d", "a", "b.d88"},
           Usage("invalid format '2d' for --from (d88 or raw)")},
          {"a form in capitals",
           {"--to=D88", "a.2d", "b"},
           Usage("invalid format 'D88' for --to (d88 or raw)")},
          {"an image number", {"-i", "x", "a.d88", "b.2d"}, Usage("invalid image number 'x'")},
          // Two names typed the wrong way round replace nothing.
          {"OUT exists", {"b.2d", "a.d88"}, Usage("'a.d88' exists (--replace replaces it)")},
          {"OUT exists, by another spelling",
           {"--from=raw", "b", "./a.d88"},
           Usage("'./a.d88' exists (--replace replaces it)")},
          {"--batch without --to",
           {"--batch", "a.2d"},
           Usage("--batch needs --to=d88 or --to=raw")},
          {"--batch without IN", {"--batch", "--to=d88"}, Usage("missing IN")},
          {"--batch of one form",
           {"--batch", "--to=d88", "--from=d88", "a.2d"},
           Usage("--from and --to are both d88: nothing to convert")},
          {"an unknown option",
           {"--bogus", "a.d88", "b.2d"},
           Usage("unrecognized option '--bogus'")},
          {"--from without its form",
           {"a.d88", "b.2d", "--from"},
           Usage("option '--from' requires an argument")},
          {"--force with a value",
           {"--force=yes", "a.d88", "b.2d"},
           Usage("option '--force' doesn't allow an argument")},
      });
  // After the whole table the directory holds a.d88 alone, with its first bytes: no row wrote an
  // output, changed the input or left a temporary.
  EXPECT_EQ((Files{{"a.d88", Text(Build(Disk()))}}), dir_.Files());
}

// Raw to D88 and back gives the very bytes; the D88 is the standard image
// named after the dump.
TEST_F(ConvertTest, RawToD88ToRawGivesTheSameBytes) {
  WriteFile(dir_ / "game.2d", RawPattern());
  RunResult toD88 = Run({"game.2d", "game.d88"});
  EXPECT_EQ(0, toD88.exitStatus);
  // The size is 688 bytes of header and, for each of the 1280 sectors, 16 bytes of sector header
  // and 256 of data: 688 + 1280 * 272 = 348848.
  EXPECT_EQ("zelvorin-convert: game.d88: D88 container of game.2d, 1280 sectors, 348848 bytes\n",
            toD88.out);
  EXPECT_EQ("", toD88.err);
  Bytes d88 = Read("game.d88");
  // Asserted, since the next check takes the first 8 bytes and would read past the end of a
  // shorter file.
  ASSERT_EQ(348848u, d88.size());
  // The image's name is the dump's file name with its extension, ended by a zero byte.
  EXPECT_EQ(Text(Bytes{'g', 'a', 'm', 'e', '.', '2', 'd', 0}),
            Text(Bytes(d88.begin(), d88.begin() + 8)));
  // No option gives the form here, so the extension .2D has to be understood in capitals as well.
  RunResult toRaw = Run({"game.d88", "again.2D"});
  EXPECT_EQ(0, toRaw.exitStatus);
  EXPECT_EQ("zelvorin-convert: again.2D: raw image of image 0 of game.d88, 327680 bytes\n",
            toRaw.out);
  EXPECT_EQ("", toRaw.err);
  EXPECT_TRUE(RawPattern() == Read("again.2D"));
}

// D88 to raw and back: zelvorin extracts the same lines and files from
// both D88s, though the second is laid out anew.
TEST_F(ConvertTest, D88ToRawToD88ExtractsTheSame) {
  WriteFile(dir_ / "game.d88", Build(Disk()));
  ASSERT_EQ(0, Run({"game.d88", "game.2d"}).exitStatus);
  // The extension .dsk tells no form, so --to=d88 is needed; IN's form still comes from its name.
  RunResult back = Run({"--to=d88", "game.2d", "copy.dsk"});
  ASSERT_EQ(0, back.exitStatus) << back.err;
  auto original = Extract("game.d88");
  auto copy = Extract("copy.dsk");
  // The extractor's lines count tracks from 1, so trk=77 is track 76 of the builder, where Disk
  // put its second record. Finding it first makes sure that the comparison below is not between
  // two empty listings.
  EXPECT_NE(std::string::npos, original.first.find("ZD001 trk=77 sec=16 size= 600\n"));
  EXPECT_EQ(original.first, copy.first);
  EXPECT_TRUE(original.second == copy.second);
  // The containers have to differ, for Disk has track 5 out of order and the image name GAME,
  // while the new one is in order and named after game.2d. Equal bytes would mean that this test
  // had compared a file with its own copy.
  EXPECT_FALSE(Read("game.d88") == Read("copy.dsk"));
}

// The real disks: each complete one the same files again; the truncated
// one refused.
TEST_F(ConvertTest, RealDisks) {
  for (const char* name : {"legacy89diskkit_phase2_test", "legacy89diskkit_test_improved"}) {
    SCOPED_TRACE(name);
    WriteFile(dir_ / "real.d88", ReadFile(std::string(REALDISKS_DIR) + "/" + name + ".d88"));
    // The second disk reuses the names of the first, so --replace is needed from the second round
    // on.
    ASSERT_EQ(0, Run({"--replace", "real.d88", "real.2d"}).exitStatus);
    ASSERT_EQ(0, Run({"--replace", "real.2d", "again.d88"}).exitStatus);
    auto original = Extract("real.d88");
    auto again = Extract("again.d88");
    EXPECT_EQ(original.first, again.first);
    EXPECT_TRUE(original.second == again.second);
  }
  RunResult truncated =
      Run({std::string(REALDISKS_DIR) + "/legacy89diskkit_test_truncated.d88", "truncated.2d"});
  // Status 2 is a refusal because of the disk's sectors; status 1 is used for failures and wrong
  // requests.
  EXPECT_EQ(2, truncated.exitStatus);
  // R 2 is missing and the rest of the track goes with it: 15 sectors, 1280 - 15 = 1265. Only the
  // beginning is compared, as the message after it contains the path of the test disk.
  EXPECT_EQ(0u, truncated.err.find("extraction check of image 0 (sectors 1-16, N 1):\n"
                                   "  load: 1265 of 1280 sectors read; not read:\n"
                                   "    track 79 R 2-16 (R 2 missing)\n"));
  EXPECT_TRUE(Read("truncated.2d").empty());
}

// A D88 whose load is at fault: refused, naming the sectors as the check
// does, and nothing written (an OUT there stays as it was); forced, the
// loaded bytes written, zero where nothing was read, and said so.
TEST_F(ConvertTest, FaultRefusedAndForced) {
  Image disk = StandardDisk();
  // Renumbering one sector costs twelve: loading a track stops at the first R it cannot find, so R
  // 5 to 16 are not read although R 6 to 16 are in the container.
  At(disk, 3, 5).r = 17;              // R 5-16 of track 3 not read
  // This sector counts as read. With the 12 of track 3 and the short one of track 79, 13 sectors
  // are not read, and 1280 - 13 gives the 1267 below.
  At(disk, 10, 1).status = 0xB0;      // read, but suspect
  At(disk, 79, 16).data.resize(100);  // short
  WriteFile(dir_ / "bad.d88", Build(disk));
  // An OUT with known content, so that the refused run can be seen to leave it alone even though
  // --replace allows it to be replaced.
  WriteFile(dir_ / "bad.2d", Bytes{'o', 'l', 'd'});
  const std::string check =
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  load: 1267 of 1280 sectors read; not read:\n"
      "    track 3 R 5-16 (R 5 missing)\n"
      "    track 79 R 16 (short, 100 of 256 bytes)\n"
      "  load: of the sectors read:\n"
      "    track 10 R 1: status 0xB0 (data CRC error): recorded with a read error, its bytes are "
      "suspect\n";
  RunResult refused = Run({"--replace", "bad.d88", "bad.2d"});
  EXPECT_EQ(2, refused.exitStatus);
  EXPECT_EQ("", refused.out);
  EXPECT_EQ(check +
                "zelvorin-convert: bad.d88: sectors that zelvorin loads are missing, short or "
                "recorded with a read error; nothing written (--force writes the loaded bytes "
                "anyway)\n",
            refused.err);
  EXPECT_EQ("old", Text(Read("bad.2d")));
  // Still just the input and the old output: the refused run left no temporary behind either.
  EXPECT_EQ(2u, dir_.Files().size());

  // The same command with --force. The status becomes 0, but the check is still printed in full,
  // and a warning takes the place of the refusal.
  RunResult forced = Run({"--replace", "--force", "bad.d88", "bad.2d"});
  EXPECT_EQ(0, forced.exitStatus);
  EXPECT_EQ("zelvorin-convert: bad.2d: raw image of image 0 of bad.d88, 327680 bytes\n",
            forced.out);
  EXPECT_EQ(check +
                "zelvorin-convert: warning: bad.d88: 13 of 1280 sectors not read (missing or "
                "short), 1 recorded with a read error: bad.2d holds zero bytes where nothing was "
                "read and suspect bytes where a read error is recorded\n",
            forced.err);
  Bytes raw = Read("bad.2d");
  ASSERT_EQ(327680u, raw.size());
  // From offset 3 * 4096 + 4 * 256 = 13312 to the end of track 3 at 16384 are the 12 sectors not
  // read, 3072 bytes of zero. R 6 to 16 are zero too, though the container has their data.
  EXPECT_TRUE(Bytes(12 * 256, 0) ==
              Bytes(raw.begin() + 3 * 4096 + 4 * 256, raw.begin() + 4 * 4096));
  Bytes suspect = SectorPattern(10, 1);
  // A recorded read error does not blank the sector: its bytes are written just as the container
  // holds them.
  EXPECT_TRUE(suspect == Bytes(raw.begin() + 10 * 4096, raw.begin() + 10 * 4096 + 256));
  Bytes shortSector = SectorPattern(79, 16);
  // Cutting to 100 and then growing to 256 builds what is expected: the 100 bytes that the
  // container has, followed by 156 zeros.
  shortSector.resize(100);
  shortSector.resize(256, 0);
  EXPECT_TRUE(shortSector == Bytes(raw.end() - 256, raw.end()));
}

// The one fault of each kind, forced: its own warning.
TEST_F(ConvertTest, ForcedWarnings) {
  // The warning is only the last part of standard error, as the check is printed before it; the
  // loop below compares just that end.
  struct Case {
    const char* what;
    Bytes container;
    std::string warning;
  };
  Image readError = StandardDisk();
  At(readError, 0, 1).status = 0xA0;
  Image missing = StandardDisk();
  // Keeps tracks 0 to 78, so that the 16 sectors of track 79 are the ones not read.
  missing.tracks.resize(79);
  // The order matters, as the check after the loop looks at the output of the last case. That case
  // is 687 zero bytes, one short of the 688 of a header, so there is no image in it at all.
  const Case kCases[] = {
      {"a read error", Build(readError),
       "zelvorin-convert: warning: x.d88: 1 of 1280 sectors recorded with a read error: x.2d "
       "holds their suspect bytes\n"},
      {"a track missing", Build(missing),
       "zelvorin-convert: warning: x.d88: 16 of 1280 sectors not read (missing or short): x.2d "
       "holds zero bytes where nothing was read\n"},
      {"no image", Bytes(687, 0),
       "zelvorin-convert: warning: x.d88 holds no disk image (no complete header): x.2d holds "
       "only zero bytes\n"},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    WriteFile(dir_ / "x.d88", t.container);
    RunResult run = Run({"--replace", "--force", "x.d88", "x.2d"});
    EXPECT_EQ(0, run.exitStatus);
    // Must hold before the next line: if standard error were shorter than the warning, the
    // unsigned subtraction would wrap round and substr would throw.
    ASSERT_GE(run.err.size(), t.warning.size());
    EXPECT_EQ(t.warning, run.err.substr(run.err.size() - t.warning.size()));
    EXPECT_EQ(327680u, Read("x.2d").size());
  }
  // x.2d is now the output of the case without an image: full length and nothing but zeros.
  EXPECT_TRUE(Bytes(327680, 0) == Read("x.2d"));
}

// Dumps at the disk's exact size, one byte either side and 300 past it, an
// empty one and one cut inside a track: what is warned, what the D88 holds,
// and what the check then says of it.
TEST_F(ConvertTest, RawDumpsAtTheEdges) {
  struct Case {
    size_t length;
    std::string err;
    size_t d88Length;
    std::string load;  // the check's load lines for the D88
  };
  // In each row the D88's length follows from the sectors kept. 327423 bytes are 1278 whole
  // sectors and 255 bytes of R 15, so R 16 goes with its 272 bytes and one more byte is lacking:
  // 348848 - 272 - 1. 12288 bytes are three whole tracks, giving 688 + 3 * 4352, and 1280 - 48 =
  // 1232 sectors are left out. The row for 327680 has to stay before the one for 327681, which is
  // compared with it.
  const Case kCases[] = {
      {327679,
       "zelvorin-convert: warning: x.2d is 327679 bytes, short of the 327680 of a raw 2D disk: in "
       "x.d88, track 79 R 16 is short (255 of 256 bytes)\n",
       348847,
       "  load: 1279 of 1280 sectors read; not read:\n"
       "    track 79 R 16 (short, 255 of 256 bytes)\n"},
      {327424,
       "zelvorin-convert: warning: x.2d is 327424 bytes, short of the 327680 of a raw 2D disk: in "
       "x.d88, track 79 R 16 is left out\n",
       348848 - 272,
       "  load: 1279 of 1280 sectors read; not read:\n"
       "    track 79 R 16 (missing)\n"},
      {327423,
       "zelvorin-convert: warning: x.2d is 327423 bytes, short of the 327680 of a raw 2D disk: in "
       "x.d88, track 79 R 15 is short (255 of 256 bytes) and the 1 sector after it is left out\n",
       348848 - 272 - 1,
       "  load: 1278 of 1280 sectors read; not read:\n"
       "    track 79 R 15-16 (R 15 short, 255 of 256 bytes)\n"},
      {327680, "", 348848, "  load: 1280 of 1280 sectors read\n"},
      {327681,
       "zelvorin-convert: warning: x.2d is 327681 bytes: the 1 past the 327680 of a raw 2D disk "
       "are not read\n",
       348848, "  load: 1280 of 1280 sectors read\n"},
      {327680 + 300,
       "zelvorin-convert: warning: x.2d is 327980 bytes: the 300 past the 327680 of a raw 2D disk "
       "are not read\n",
       348848, "  load: 1280 of 1280 sectors read\n"},
      {4096 * 3,
       "zelvorin-convert: warning: x.2d is 12288 bytes, short of the 327680 of a raw 2D disk: in "
       "x.d88, the 1232 sectors from track 3 R 1 on are left out\n",
       688 + 3 * 4352,
       "  load: 48 of 1280 sectors read; not read:\n"
       "    track 3 R 1 - track 79 R 16 (track 3 R 1 missing)\n"},
      {0,
       "zelvorin-convert: warning: x.2d is 0 bytes, short of the 327680 of a raw 2D disk: in "
       "x.d88, the 1280 sectors from track 0 R 1 on are left out\n",
       688,
       "  load: 0 of 1280 sectors read; not read:\n"
       "    track 0 R 1 - track 79 R 16 (track 0 R 1 missing)\n"},
  };
  // Holds the D88 made from the dump of exact size, kept across rounds for the case one byte
  // longer.
  Bytes whole;
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.length);
    WriteFile(dir_ / "x.2d", RawPattern(t.length));
    // Each round writes x.d88 again, hence --replace. Even an empty dump is converted with status
    // 0 and a warning: a dump of the wrong length is not refused.
    RunResult run = Run({"--replace", "x.2d", "x.d88"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(t.err, run.err);
    Bytes d88 = Read("x.d88");
    EXPECT_EQ(t.d88Length, d88.size());
    if (t.length == 327680) whole = d88;
    if (t.length == 327681) {
      EXPECT_TRUE(whole == d88) << "the byte past the disk is ignored";
    }
    std::string check = Check("x.d88");
    std::string heading = "extraction check of image 0 (sectors 1-16, N 1):\n";
    // Asserted because the next line cuts the heading off by its length, which is right only if
    // the text begins with it.
    ASSERT_EQ(0u, check.find(heading)) << check;
    // Only the load lines are compared, not what the check prints after them. The newline that
    // ends an expected line matters: it rules out "; not read:" after a full count.
    EXPECT_EQ(t.load, check.substr(heading.size(), t.load.size()));
  }
}

// The warning of a short dump in Japanese, its longest form with numbers
// of the most digits, whole: its part once overflowed a buffer sized for
// English, mid-character.
TEST_F(ConvertTest, ShortDumpWarnedWholeInJapanese) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  // 12 tracks and 9 sectors are 201 whole sectors, and 100 bytes go into the next one, track 12 R
  // 10. That is 51556 bytes, and 1280 - 202 = 1078 sectors are left out.
  WriteFile(dir_ / "x.2d", RawPattern((12 * 16 + 9) * 256 + 100));
  RunOptions options;
  // LANGUAGE chooses the catalogue, but gettext ignores it in the plain C locale. C.UTF-8 avoids
  // that and lets the Japanese text come out as UTF-8.
  options.environment = {{"LANGUAGE", "ja"}, {"LANG", "C.UTF-8"}};
  RunResult run = Run({"x.2d", "x.d88"}, options);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      "zelvorin-convert: 警告: x.2d は 51556 バイトで、2D のベタイメージの 327680 バイトに足りま"
      "せん。x.d88 では、トラック番号 12 R 10 は 100 バイトしかなく (本来は 256 バイト)、以降の"
      "セクタ 1078 個は含まれません\n",
      run.err);
}

// A dump of one sector or less makes a container of one sector.
TEST_F(ConvertTest, OneSector) {
  WriteFile(dir_ / "x.2d", RawPattern(200));
  RunResult run = Run({"x.2d", "x.d88"});
  EXPECT_EQ(0, run.exitStatus);
  // A short sector takes only the bytes it has: 688 + 16 + 200 = 904. The count is 1, so the
  // message has to say "sector" and not "sectors".
  EXPECT_EQ("zelvorin-convert: x.d88: D88 container of x.2d, 1 sector, 904 bytes\n", run.out);
  EXPECT_EQ(904u, Read("x.d88").size());
}

TEST_F(ConvertTest, StandardInput) {
  RunOptions pipe;
  // A pipe cannot be rewound and does not tell its length beforehand, so the program has to manage
  // with reading it once through to its end.
  pipe.stdinFromPipe = true;
  pipe.stdinData = Text(RawPattern());
  RunResult raw = Run({"--from=raw", "-", "x.d88"}, pipe);
  EXPECT_EQ(0, raw.exitStatus);
  EXPECT_EQ(
      "zelvorin-convert: x.d88: D88 container of standard input, 1280 sectors, 348848 "
      "bytes\n",
      raw.out);
  Bytes d88 = Read("x.d88");
  ASSERT_EQ(348848u, d88.size());
  // Standard input has no file name to take the image's name from, so the name field begins with
  // its ending zero.
  EXPECT_EQ(0, d88[0]) << "no name";
  // The D88 just made is fed back through the same options. It is full of zero bytes, which a
  // std::string carries without being cut short.
  pipe.stdinData = Text(d88);
  RunResult back = Run({"--from=d88", "-", "x.2d"}, pipe);
  EXPECT_EQ(0, back.exitStatus);
  EXPECT_EQ("zelvorin-convert: x.2d: raw image of image 0 of standard input, 327680 bytes\n",
            back.out);
  EXPECT_TRUE(RawPattern() == Read("x.2d"));
}

TEST_F(ConvertTest, ImageNumbers) {
  // Two images one after the other in one file, numbered from 0. SECOND has the records that FIRST
  // lacks, so taking the wrong one would show.
  WriteFile(dir_ / "chain.d88", Build({StandardDisk("FIRST"), Disk("SECOND")}));
  WriteFile(dir_ / "x.2d", RawPattern());
  // These command lines are well formed, so the messages come without the usage. Both an image
  // number past the end and a file that cannot be opened are reported with the name as it was
  // typed.
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_CONVERT_PATH,
      {
          {"past the chain",
           {"-i", "2", "chain.d88", "y.2d"},
           "zelvorin-convert: no image 2 in chain.d88, which holds 2 images (0-1)\n"},
          {"a dump holds one",
           {"-i", "1", "x.2d", "y.d88"},
           "zelvorin-convert: no image 1 in x.2d, which holds 1 image (0)\n"},
          {"no such file",
           {"none.d88", "y.2d"},
           "zelvorin-convert: cannot open none.d88: No such file or directory\n"},
          {"no such dump",
           {"none.2d", "y.d88"},
           "zelvorin-convert: cannot open none.2d: No such file or directory\n"},
          {"no such directory",
           {"x.2d", "none/y.d88"},
           "zelvorin-convert: cannot write none/y.d88: No such file or directory\n"},
      });
  RunResult second = Run({"-i", "1", "chain.d88", "second.2d"});
  EXPECT_EQ(0, second.exitStatus);
  EXPECT_EQ("zelvorin-convert: second.2d: raw image of image 1 of chain.d88, 327680 bytes\n",
            second.out);
  // A dump counts as a single image with the number 0, so -i 0 is accepted where -i 1 was refused
  // above.
  ASSERT_EQ(0, Run({"-i", "0", "x.2d", "x.d88"}).exitStatus);
  WriteFile(dir_ / "second.d88", Build(Disk("SECOND")));
  ASSERT_EQ(0, Run({"second.d88", "alone.2d"}).exitStatus);
  // The image converted from a file of its own gives the same bytes as when it is taken out of the
  // chain, so nothing of the image before it gets in.
  EXPECT_TRUE(Read("alone.2d") == Read("second.2d"));
}

// OUT is replaced as every output is: a link in its place is replaced,
// not written through; a directory stays in the way.
TEST_F(ConvertTest, OutputsReplaced) {
  WriteFile(dir_ / "x.2d", RawPattern());
  WriteFile(dir_ / "target", Bytes{'k', 'e', 'p', 't'});
  // Where the system does not let the test make a link, this part is left out and the rest still
  // runs.
  if (MakeSymlink(dir_ / "target", dir_ / "link.d88")) {
    ASSERT_EQ(0, Run({"--replace", "x.2d", "link.d88"}).exitStatus);
    // Writing through the link would have put the D88 into target. Its old content shows that the
    // link itself gave way to a new file.
    EXPECT_EQ("kept", Text(Read("target")));
    EXPECT_EQ(348848u, Read("link.d88").size());
  }
  // A temporary for OUT that an ended run left goes; one for another name
  // stays.
  const std::string leftover = ".out.d88.zelvorin-" + std::to_string(DeadProcessId()) + "-0";
  const std::string other = ".x.d88.zelvorin-" + std::to_string(DeadProcessId()) + "-0";
  for (const std::string& name : {leftover, other}) {
    WriteFile(dir_ / name, Bytes{1});
    // Set back by an hour, so that the file does not look like one just being written.
    ASSERT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
  }
  ASSERT_EQ(0, Run({"x.2d", "out.d88"}).exitStatus);
  EXPECT_TRUE(Read(leftover).empty());
  EXPECT_FALSE(Read(other).empty());
  ASSERT_TRUE(MakeDirectory(dir_ / "dir.d88"));
  // Even --replace does not remove a directory. This is a failure to write, with status 1 and no
  // usage text.
  RunResult run = Run({"--replace", "x.2d", "dir.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin-convert: cannot write dir.d88: it is a directory, not a file\n", run.err);
  // The attempt left nothing inside the directory, neither an output nor a temporary.
  EXPECT_TRUE(ListDirectory(dir_ / "dir.d88").empty());
}

// An OUT that is no file is refused at once, before IN is opened (here
// there is none), with or without --replace, in the words of the write
// that would fail: not as an OUT that exists.
TEST_F(ConvertTest, OutThatIsNoFileIsRefusedAtOnce) {
  ASSERT_TRUE(MakeDirectory(dir_ / "dir.d88"));
  // Neither device name has an extension that tells a form, so the rows that use it give --to=raw.
  const std::string device = OnWindows() ? "NUL" : "/dev/null";
  const std::string kDirectory = ": it is a directory, not a file\n";
  const std::string kDevice = ": it is a device, not a file\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // IN does not exist in any row. If the program opened it first, the message would be "cannot
  // open", so "cannot write" proves the order. The name is repeated as typed, with its slash at
  // the end.
  const Case kCases[] = {
      {{"none.2d", "dir.d88"}, "dir.d88" + kDirectory},
      {{"--replace", "none.2d", "dir.d88"}, "dir.d88" + kDirectory},
      {{"--to=d88", "none.2d", "dir.d88/"}, "dir.d88/" + kDirectory},
      {{"--to=raw", "none.d88", device}, device + kDevice},
      {{"--to=raw", "--replace", "none.d88", device}, device + kDevice},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.args.back());
    RunResult run = Run(t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("zelvorin-convert: cannot write " + t.err, run.err);
  }
  EXPECT_TRUE(ListDirectory(dir_ / "dir.d88").empty());
}

// The line on standard output is part of the run: one that cannot be
// written is a failure, though OUT is written.
TEST_F(ConvertTest, StandardOutputThatCannotBeWritten) {
  if (FullDevice().empty()) GTEST_SKIP() << "no full device";
  WriteFile(dir_ / "x.2d", RawPattern());
  // The batch writes the same x.d88 as the run before it, so it needs --replace.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"x.2d", "x.d88"},
        std::vector<std::string>{"--batch", "--replace", "--to=d88", "x.2d"}}) {
    RunOptions options;
    // Opening this device works and writing to it fails for lack of space. As standard output is
    // usually buffered, such an error may show only when the buffer is flushed, so the program has
    // to look at that result too.
    options.stdoutPath = FullDevice();
    RunResult run = Run(args, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("zelvorin-convert: cannot write standard output: No space left on device\n", run.err);
    EXPECT_EQ(348848u, Read("x.d88").size());
  }
}

// Adds a check for refused batches to the fixture. Running the program, reading files and skipping
// when it is not built are inherited.
class BatchTest : public ConvertTest {
 protected:
  // Runs a batch that is refused: status 1, nothing written.
  void ExpectRefused(const std::vector<std::string>& args, const std::string& err) {
    // Taken with contents as well as names, so that a file overwritten in place is noticed and not
    // just a new or missing one.
    Files before = dir_.Files();
    RunResult run = Run(args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(err, run.err);
    EXPECT_TRUE(before == dir_.Files()) << "nothing written";
  }
};

TEST_F(BatchTest, ConvertsEachBesideIt) {
  WriteFile(dir_ / "a.2d", RawPattern());
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  // One track of 4096 bytes in a subdirectory: its D88 is 688 + 4352 = 5040 bytes, and 1280 - 16 =
  // 1264 sectors are left out. The output goes to sub, beside its input, and its extension is .d88
  // although the input's is in capitals.
  WriteFile(dir_ / "sub/b.2D", RawPattern(4096));
  RunResult run = Run({"--batch", "--to=d88", "a.2d", "sub/b.2D"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      "zelvorin-convert: a.d88: D88 container of a.2d, 1280 sectors, 348848 bytes\n"
      "zelvorin-convert: sub/b.d88: D88 container of sub/b.2D, 16 sectors, 5040 bytes\n"
      "zelvorin-convert: 2 of 2 inputs converted\n",
      run.out);
  EXPECT_EQ(
      "zelvorin-convert: warning: sub/b.2D is 4096 bytes, short of the 327680 of a raw 2D disk: "
      "in sub/b.d88, the 1264 sectors from track 1 R 1 on are left out\n",
      run.err);
  EXPECT_EQ(348848u, Read("a.d88").size());
  EXPECT_EQ(5040u, Read("sub/b.d88").size());
  // Back over the first input, a.2d, which is why --replace is needed. The same batch without it
  // is refused below.
  RunResult again = Run({"--batch", "--to=raw", "--replace", "a.d88"});
  EXPECT_EQ(0, again.exitStatus) << again.err;
  EXPECT_EQ(
      "zelvorin-convert: a.2d: raw image of image 0 of a.d88, 327680 bytes\n"
      "zelvorin-convert: 1 of 1 input converted\n",
      again.out);
  EXPECT_TRUE(RawPattern() == Read("a.2d"));
  ExpectRefused({"--batch", "--to=raw", "a.d88"},
                "zelvorin-convert: a.d88: its output a.2d exists (--replace replaces it)\n"
                "zelvorin-convert: nothing written: 1 of 1 input refused\n");
}

// Each output's directory is opened and closed again: a batch of more
// inputs than the process may hold descriptors is converted whole.
TEST_F(BatchTest, NoDescriptorIsKeptPerOutput) {
  if (OnWindows()) GTEST_SKIP() << "POSIX descriptors";
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  // The shell lowers its own limit and then becomes the program by exec, so the limit and the exit
  // status are the program's. After -c and its script, the next argument is $0, here the program,
  // and the rest are "$@".
  std::vector<std::string> args = {"-c", "ulimit -n 24 && exec \"$0\" \"$@\"",
                                   ZELVORIN_CONVERT_PATH, "--batch", "--to=d88"};
  // 40 outputs against 24 descriptors: keeping even one open for each output would run out well
  // before the end.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "sub/" + std::to_string(i) + ".2d";
    WriteFile(dir_ / name, RawPattern(256));
    args.push_back(name);
  }
  RunResult run = RunProgram(dir_.path(), "/bin/sh", args);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("40 of 40 inputs converted")) << run.out;
  // The last output, from one whole sector: 688 + 16 + 256 = 960 bytes.
  EXPECT_EQ(960u, Read("sub/39.d88").size());
}

// The temporaries that ended runs left for a batch's outputs are looked
// for once in each directory it writes in, not once per output; a
// temporary of another name stays.
TEST_F(BatchTest, EachDirectoryIsCleanedOnce) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  // strace writes its record to a file and leaves the program's streams alone. Only getdents64 is
  // recorded, the call with which Linux lists a directory.
  std::vector<std::string> args = {"-qq", "-o", dir_ / "calls.txt", "-e", "trace=getdents64",
                                   ZELVORIN_CONVERT_PATH, "--batch", "--to=d88"};
  // One output's name is so long that its temporaries carry its stem.
  const std::string longName(240, 'L');
  for (const std::string& name :
       {std::string("a.2d"), std::string("b.2d"), std::string("c.2d"), std::string("sub/d.2d"),
        std::string("sub/e.2d"), "sub/" + longName + ".2d"}) {
    WriteFile(dir_ / name, RawPattern(256));
    args.push_back(name);
  }
  char stem[kMaxStemBytes + 1];
  // Asks the program's own code for the stem, so that the leftover made here has the name that the
  // cleaning looks for.
  TemporaryStem((longName + ".d88").c_str(), stem);
  const std::string dead = std::to_string(DeadProcessId());
  // The first three belong to outputs of this batch, one in the upper directory and two in sub,
  // and have to go. No output is named x.d88, so the last one has to stay. The checks at the end
  // go by these positions.
  const std::string leftovers[] = {".a.d88.zelvorin-" + dead + "-0",
                                   "sub/.e.d88.zelvorin-" + dead + "-0",
                                   "sub/." + std::string(stem) + ".zelvorin-" + dead + "-0",
                                   ".x.d88.zelvorin-" + dead + "-0"};
  for (const std::string& name : leftovers) {
    WriteFile(dir_ / name, {'l'});
    ASSERT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
  }
  RunOptions options;
  // The leak check of AddressSanitizer does not work in a process that is being traced and would
  // make the run fail. A build without the sanitizer ignores the variable.
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  RunResult run = RunProgram(dir_.path(), "/usr/bin/strace", args, options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  const std::string calls = Text(ReadFile(dir_ / "calls.txt"));
  int listings = 0;
  // getdents64 returns 0 once at the end of a directory and a byte count before that, so lines
  // ending in "= 0" count whole listings however many calls each took. Six outputs in two
  // directories must give 2, not 6.
  for (size_t at = calls.find("= 0\n"); at != std::string::npos; at = calls.find("= 0\n", at + 1))
    ++listings;
  EXPECT_EQ(2, listings) << calls;
  EXPECT_TRUE(Read(leftovers[0]).empty());
  EXPECT_TRUE(Read(leftovers[1]).empty());
  EXPECT_TRUE(Read(leftovers[2]).empty());
  EXPECT_FALSE(Read(leftovers[3]).empty());
}

// A name in Japanese reaches the program and its messages whole, and
// names the image.
TEST_F(BatchTest, JapaneseNames) {
  const std::string disk = "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF";  // disk
  WriteFile(dir_ / (disk + ".2d"), RawPattern());
  RunResult run = Run({"--batch", "--to=d88", disk + ".2d"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("zelvorin-convert: " + disk + ".d88: D88 container of " + disk +
                ".2d, 1280 sectors, 348848 bytes\n"
                "zelvorin-convert: 1 of 1 input converted\n",
            run.out);
  Bytes d88 = Read(disk + ".d88");
  ASSERT_EQ(348848u, d88.size());
  // Four characters of three bytes each and ".2d" make 15 bytes, so the name ends with the zero at
  // index 15. A name cut inside a character would fail here.
  EXPECT_EQ(disk + ".2d", std::string(d88.begin(), d88.begin() + 15));
  EXPECT_EQ(0, d88[15]);
}

TEST_F(BatchTest, RefusedBeforeAnythingIsWritten) {
  WriteFile(dir_ / "a.2d", RawPattern());
  WriteFile(dir_ / "b.2d", RawPattern());
  // Where names differ by case this is a third dump with an output name in common with b.2d. Where
  // they do not, it overwrites b.2d, and the two arguments name one file.
  WriteFile(dir_ / "b.2D", RawPattern(256));  // on Windows: b.2d again
  WriteFile(dir_ / "b.d88", Bytes{'o', 'l', 'd'});
  WriteFile(dir_ / "c.d88", Build(Disk()));
  // An output that exists; then --replace lets it go, but b.2d and b.2D
  // would both be written to b.d88.
  ExpectRefused({"--batch", "--to=d88", "a.2d", "b.2d"},
                "zelvorin-convert: b.2d: its output b.d88 exists (--replace replaces it)\n"
                "zelvorin-convert: nothing written: 1 of 2 inputs refused\n");
  // Both inputs that share the output are refused and each names the other, so neither wins by
  // coming first.
  ExpectRefused({"--batch", "--to=d88", "--replace", "a.2d", "b.2d", "b.2D"},
                "zelvorin-convert: b.2d: its output b.d88 is also the output of b.2D\n"
                "zelvorin-convert: b.2D: its output b.d88 is also the output of b.2d\n"
                "zelvorin-convert: nothing written: 2 of 3 inputs refused\n");
  // c.d88 would become c.2d, an input that --from=d88 would make c.d88.
  ExpectRefused({"--batch", "--to=raw", "--from=d88", "c.d88", "c.2d", "-"},
                "zelvorin-convert: c.d88: its output c.2d is the input c.2d\n"
                "zelvorin-convert: c.2d: its output c.2d is the input itself\n"
                "zelvorin-convert: '-': standard input cannot be converted in a batch\n"
                "zelvorin-convert: nothing written: 3 of 3 inputs refused\n");
}

// A batch goes on past an input it cannot convert; its status says the
// worst: a failure, else a refusal.
TEST_F(BatchTest, StatusOfTheWorst) {
  Image bad = StandardDisk();
  bad.tracks.resize(79);
  WriteFile(dir_ / "good.d88", Build(Disk()));
  WriteFile(dir_ / "bad.d88", Build(bad));
  // The bad disk comes first, so good.2d shows that the batch went on after it.
  RunResult refused = Run({"--batch", "--to=raw", "bad.d88", "good.d88"});
  EXPECT_EQ(2, refused.exitStatus);
  EXPECT_EQ(
      "zelvorin-convert: good.2d: raw image of image 0 of good.d88, 327680 bytes\n"
      "zelvorin-convert: 1 of 2 inputs converted, 1 refused for sectors at fault\n",
      refused.out);
  EXPECT_EQ(0u, refused.err.find("extraction check of image 0"));
  EXPECT_FALSE(ReadFile(dir_ / "bad.2d").size() > 0);
  // One input fails (1) and one is refused (2), and the status is 1: a failure outranks a refusal,
  // so the worst is not the highest number. --replace is needed as good.2d is there from the run
  // before.
  RunResult failed = Run({"--batch", "--to=raw", "--replace", "none.d88", "bad.d88", "good.d88"});
  EXPECT_EQ(1, failed.exitStatus);
  EXPECT_EQ(
      "zelvorin-convert: good.2d: raw image of image 0 of good.d88, 327680 bytes\n"
      "zelvorin-convert: 1 of 3 inputs converted, 1 refused for sectors at fault, 1 failed\n",
      failed.out);
  // The messages follow the order of the inputs: the file that cannot be opened, then the check of
  // the bad disk.
  EXPECT_EQ(0u, failed.err.find("zelvorin-convert: cannot open none.d88: No such file or "
                                "directory\nextraction check of image 0"));
  // In one file, each line where it happened: the first output's line
  // before the second input's check.
  RunOptions together;
  // Standard output is normally held in a buffer when it goes to a file or a pipe, while standard
  // error is not. The order expected below holds only if the program flushes its line before it
  // goes on to the next input.
  together.stderrToStdout = true;
  RunResult both = Run({"--batch", "--to=raw", "--replace", "good.d88", "bad.d88"}, together);
  EXPECT_EQ(2, both.exitStatus);
  EXPECT_EQ(0u, both.out.find("zelvorin-convert: good.2d: raw image of image 0 of good.d88, "
                              "327680 bytes\nextraction check of image 0"));
  // With --force the incomplete disk counts as converted, so no refusal is left to raise the
  // status, and bad.2d has the full length despite its missing track.
  RunResult forced = Run({"--batch", "--to=raw", "--replace", "--force", "bad.d88", "good.d88"});
  EXPECT_EQ(0, forced.exitStatus);
  EXPECT_EQ(327680u, Read("bad.2d").size());
}

}  // namespace
