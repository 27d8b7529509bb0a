// The raw form as every program reads it with -f raw: the same disk as a
// raw file and as a D88 container gives the same lines, files, check and
// loaded-disk digests; a raw file cut short reads as a D88 cut at the same
// sector; bytes past the disk are warned of, and kept by the pack and the
// patch; the form is never taken from a name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

// Records in track index 0 R 1 (inside what is a D88's image header in the
// raw file) and across sectors, so that every kind of output is there.
Image Disk() {
  Image image = StandardDisk("");
  PutRecord(image, 0, 700);
  PutRecord(image, 3 * 4096 + 4 * 256 + 100, 600);
  FillSector(image, 77, 5, "short records of the raw disk");
  return image;
}

// Where the raw form of a disk holds the byte of sector (t, R) at k, and
// where a standard D88 image of it does.
constexpr int64_t RawAt(int t, int r, int k) { return t * 4096 + (r - 1) * 256 + k; }
constexpr int64_t D88At(int t, int r, int k) { return 688 + t * 4352 + (r - 1) * 272 + 16 + k; }

std::string From(const std::string& text, const std::string& start) {
  size_t at = text.find(start);
  return at == std::string::npos ? "(no " + start + ")" : text.substr(at);
}

// The digests of one part of the --hash section: "  WHAT, N bytes:" and
// its three lines.
std::string HashBlock(const std::string& out, const std::string& what) {
  size_t at = out.find("  " + what + ",");
  if (at == std::string::npos) return "(no " + what + ")";
  size_t end = at;
  for (int i = 0; i < 4; ++i) end = out.find('\n', end) + 1;
  return out.substr(at, end - at);
}

std::string Digests(const std::string& block) { return block.substr(block.find(':')); }

class RawFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = Disk();
    d88_ = Build(disk_);
    raw_ = BuildRaw(disk_);
    WriteFile(dir_ / "disk.d88", d88_);
    WriteFile(dir_ / "disk.2d", raw_);
  }

  RunResult Run(const char* program, const std::vector<std::string>& args) {
    return RunProgram(dir_.path(), program, args);
  }

  // zelvorin's lines, warnings and files from path, with args before it.
  struct Extracted {
    RunResult run;
    Files files;
  };
  Extracted Extract(std::vector<std::string> args, const std::string& path) {
    ScratchDir out;
    args.push_back(path);
    Extracted extracted;
    extracted.run = RunProgram(out.path(), ZELVORIN_PATH, args);
    extracted.files = out.Files();
    return extracted;
  }

  // Extracts disk.d88 into edited/ and edits a byte of ZD000 in track
  // index 0 R 1 and the last byte of VOICE.BIN, track index 77 R 3 byte
  // 255, which in a D88 lies just before a sector header.
  void MakeEdits() {
    ASSERT_TRUE(MakeDirectory(dir_ / "edited"));
    ASSERT_EQ(0, RunProgram(dir_ / "edited", ZELVORIN_PATH, {"-q", "../disk.d88"}).exitStatus);
    for (auto [name, offset] : {std::pair<std::string, size_t>{"ZD000", 10}, {"VOICE.BIN", 1023}}) {
      Bytes file = ReadFile(dir_ / ("edited/" + name));
      file.at(offset) = '#';
      WriteFile(dir_ / ("edited/" + name), file);
    }
  }
  // The raw bytes with those edits, at their literal places.
  Bytes Edited(Bytes raw) {
    raw.at(RawAt(0, 1, 10)) = '#';
    raw.at(RawAt(77, 3, 255)) = '#';
    return raw;
  }

  ScratchDir dir_;
  Image disk_;
  Bytes d88_, raw_;
};

TEST_F(RawFormTest, ZelvorinWritesWhatTheD88OfTheDiskGives) {
  Extracted fromD88 = Extract({}, dir_ / "disk.d88");
  ASSERT_EQ(0, fromD88.run.exitStatus);
  ASSERT_NE(std::string::npos, fromD88.run.out.find("ZD000 trk=01 sec= 1 size= 700\n"));
  for (std::vector<std::string> form : {std::vector<std::string>{"-f", "raw"}, {"--format=raw"}}) {
    SCOPED_TRACE(form[0]);
    Extracted fromRaw = Extract(form, dir_ / "disk.2d");
    EXPECT_EQ(0, fromRaw.run.exitStatus);
    EXPECT_EQ("", fromRaw.run.err);
    EXPECT_EQ(fromD88.run.out, fromRaw.run.out);
    EXPECT_EQ(fromD88.files, fromRaw.files);
  }
  // d88 is the default, said or not.
  Extracted said = Extract({"-f", "d88"}, dir_ / "disk.d88");
  EXPECT_EQ(fromD88.run.out, said.run.out);
  EXPECT_EQ(fromD88.files, said.files);
}

TEST_F(RawFormTest, InfoListsTheRawImageAndChecksItAsTheD88) {
  RunResult d88 = Run(ZELVORIN_INFO_PATH, {"disk.d88"});
  RunResult raw = Run(ZELVORIN_INFO_PATH, {"-f", "raw", "disk.2d"});
  EXPECT_EQ(0, d88.exitStatus);
  EXPECT_EQ(0, raw.exitStatus);
  EXPECT_EQ("", raw.err);
  std::string tracks;
  for (int t = 0; t < 80; ++t)
    tracks += "  track " + std::string(t < 10 ? "  " : " ") + std::to_string(t) +
              ": 16 sectors, C " + std::to_string(t / 2) + " H " + std::to_string(t % 2) +
              " N 1, R 1-16\n";
  EXPECT_EQ("image 0: raw 2D image, 327680 bytes, 80 tracks\n" + tracks +
                From(d88.out, "extraction check"),
            raw.out);
  EXPECT_EQ(From(d88.out, "  track   0:"), From(raw.out, "  track   0:"));
}

TEST_F(RawFormTest, HashesOfTheRawImageAndOfTheLoadedDisk) {
  if (!ZELVORIN_DIGESTS) GTEST_SKIP() << "built without digests";
  WriteFile(dir_ / "long.2d", [this] {
    Bytes bytes = raw_;
    bytes.insert(bytes.end(), 20, 'T');
    return bytes;
  }());
  RunResult d88 = Run(ZELVORIN_INFO_PATH, {"--hash", "disk.d88"});
  for (const char* name : {"disk.2d", "long.2d"}) {
    SCOPED_TRACE(name);
    RunResult raw = Run(ZELVORIN_INFO_PATH, {"--hash", "-f", "raw", name});
    EXPECT_EQ(0, raw.exitStatus);
    EXPECT_EQ(HashBlock(d88.out, "the disk zelvorin loads from image 0"),
              HashBlock(raw.out, "the disk zelvorin loads from image 0"));
    // Image 0 is the whole file, the bytes past the disk included.
    std::string size = std::string(name) == "disk.2d" ? "327680" : "327700";
    EXPECT_EQ("  image 0, " + size + " bytes",
              HashBlock(raw.out, "image 0").substr(0, 11 + size.size() + 6));
    EXPECT_EQ(Digests(HashBlock(raw.out, "the container")), Digests(HashBlock(raw.out, "image 0")));
  }
  EXPECT_NE(Digests(HashBlock(Run(ZELVORIN_INFO_PATH, {"--hash", "-f", "raw", "disk.2d"}).out,
                              "image 0")),
            Digests(HashBlock(Run(ZELVORIN_INFO_PATH, {"--hash", "-f", "raw", "long.2d"}).out,
                              "image 0")));
}

TEST_F(RawFormTest, PackWritesARawImageWithTheEditsAtTheirPlaces) {
  MakeEdits();
  RunResult d88 = Run(ZELVORIN_PACK_PATH, {"-d", "edited", "-o", "out.d88", "disk.d88"});
  ASSERT_EQ(0, d88.exitStatus) << d88.err;
  RunResult raw = Run(ZELVORIN_PACK_PATH, {"-f", "raw", "-d", "edited", "-o", "out.2d", "disk.2d"});
  ASSERT_EQ(0, raw.exitStatus) << raw.err;
  EXPECT_EQ("", raw.err);
  EXPECT_EQ(
      "ZD000 trk=01 sec= 1 size= 700: 1 byte in track index 0 R 1\n"
      "VOICE.BIN: 1 byte in track index 77 R 3\n"
      "zelvorin-pack: 2 files changed, 2 sectors written to out.2d\n",
      raw.out);
  EXPECT_EQ(Edited(raw_), ReadFile(dir_ / "out.2d"));
  EXPECT_EQ('#', ReadFile(dir_ / "out.d88").at(D88At(77, 3, 255)));
  Extracted fromD88 = Extract({}, dir_ / "out.d88");
  Extracted fromRaw = Extract({"-f", "raw"}, dir_ / "out.2d");
  EXPECT_EQ(fromD88.run.out, fromRaw.run.out);
  EXPECT_EQ(fromD88.files, fromRaw.files);
  EXPECT_EQ(ScratchDir::Contents(dir_ / "edited"), fromRaw.files);

  RunResult dry = Run(ZELVORIN_PACK_PATH, {"-n", "-f", "raw", "-d", "edited", "disk.2d"});
  EXPECT_EQ(0, dry.exitStatus) << dry.err;
  EXPECT_NE(std::string::npos, dry.out.find("2 sectors would be written (dry run"));
}

TEST_F(RawFormTest, PatchMadeOnOneFormAppliesToTheOther) {
  if (ReadFile(ZELVORIN_PATCH_PATH).empty() && !OnWindows()) GTEST_SKIP() << "not built";
  MakeEdits();
  RunResult made =
      Run(ZELVORIN_PATCH_PATH, {"--create", "-f", "raw", "-d", "edited", "-o", "p.zip", "disk.2d"});
  ASSERT_EQ(0, made.exitStatus) << made.err;
  EXPECT_NE(std::string::npos,
            Run(ZELVORIN_PATCH_PATH, {"--list", "p.zip"})
                .out.find("It was made from disk.2d, image 0 (a raw 2D image):\n"
                          "  the container, 327680 bytes:\n"));
  EXPECT_NE(std::string::npos,
            Run(ZELVORIN_PATCH_PATH, {"--list", "p.zip"}).out.find("  image 0, 327680 bytes:\n"));
  RunResult toD88 = Run(ZELVORIN_PATCH_PATH, {"--apply", "-o", "out.d88", "p.zip", "disk.d88"});
  ASSERT_EQ(0, toD88.exitStatus) << toD88.err;
  RunResult toRaw =
      Run(ZELVORIN_PATCH_PATH, {"--apply", "--format=raw", "-o", "out.2d", "p.zip", "disk.2d"});
  ASSERT_EQ(0, toRaw.exitStatus) << toRaw.err;
  EXPECT_EQ("", toRaw.err);
  EXPECT_EQ(Edited(raw_), ReadFile(dir_ / "out.2d"));
  EXPECT_EQ(ScratchDir::Contents(dir_ / "edited"), Extract({}, dir_ / "out.d88").files);
}

// A raw file cut short is a D88 of the disk cut at the same byte of the
// same sector: the same check, the same loaded disk, the same files.
TEST_F(RawFormTest, AShortFileReadsAsAD88CutAtTheSameSector) {
  struct Case {
    const char* what;
    int t, r, k;  // the file ends before byte k of sector (t, R)
  };
  const Case kCases[] = {
      {"inside a sector of the load", 24, 7, 160},
      {"at a sector boundary", 24, 7, 0},
      {"inside VOICE.BIN's second sector", 77, 1, 1},
      {"an empty file", 0, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir_ / "cut.2d", Bytes(raw_.begin(), raw_.begin() + RawAt(c.t, c.r, c.k)));
    // A D88 record whose data is cut has its header; one cut at its
    // boundary has none.
    int64_t d88Length = c.k == 0 ? D88At(c.t, c.r, 0) - 16 : D88At(c.t, c.r, c.k);
    WriteFile(dir_ / "cut.d88", Bytes(d88_.begin(), d88_.begin() + d88Length));
    RunResult d88 = Run(ZELVORIN_INFO_PATH, {"cut.d88"});
    RunResult raw = Run(ZELVORIN_INFO_PATH, {"-f", "raw", "cut.2d"});
    EXPECT_EQ(2, raw.exitStatus);
    // A file that holds no sector at all is named in its form.
    const bool empty = RawAt(c.t, c.r, c.k) == 0;
    std::string d88Check = From(d88.out, "extraction check");
    std::string rawCheck = From(raw.out, "extraction check");
    if (empty) {
      EXPECT_EQ(d88Check.substr(0, d88Check.rfind("result: ")) +
                    "result: cut.d88 holds none of the sectors zelvorin reads: it is not a D88 "
                    "disk image of this kind\n",
                d88Check);
      EXPECT_EQ(d88Check.substr(0, d88Check.rfind("result: ")) +
                    "result: cut.2d holds none of the sectors zelvorin reads: it is not a raw "
                    "disk image of this kind\n",
                rawCheck);
    } else {
      EXPECT_EQ(d88Check, rawCheck);
    }
    EXPECT_EQ(
        "image 0: raw 2D image, " + std::to_string(RawAt(c.t, c.r, c.k)) + " bytes, 80 tracks\n",
        raw.out.substr(0, raw.out.find('\n') + 1));
    if (ZELVORIN_DIGESTS) {
      EXPECT_EQ(
          HashBlock(Run(ZELVORIN_INFO_PATH, {"--hash", "cut.d88"}).out, "the disk"),
          HashBlock(Run(ZELVORIN_INFO_PATH, {"--hash", "-f", "raw", "cut.2d"}).out, "the disk"));
    }
    Extracted fromD88 = Extract({}, dir_ / "cut.d88");
    Extracted fromRaw = Extract({"-f", "raw"}, dir_ / "cut.2d");
    EXPECT_EQ(0, fromRaw.run.exitStatus);
    EXPECT_EQ(fromD88.run.out, fromRaw.run.out);
    EXPECT_EQ(fromD88.files, fromRaw.files);
    // The hint reads the file as the run did.
    if (empty) {
      EXPECT_EQ("zelvorin: warning: " + (dir_ / "cut.2d") +
                    " holds none of the sectors zelvorin reads: it is not a raw disk image of "
                    "this kind; every file is zero-filled\n",
                fromRaw.run.err);
    } else {
      EXPECT_NE(std::string::npos, fromRaw.run.err.find("; zelvorin-info -f raw " +
                                                        (dir_ / "cut.2d") + " tells which\n"))
          << fromRaw.run.err;
    }
  }
}

TEST_F(RawFormTest, BytesPastTheDiskAreWarnedOfAndKept) {
  Bytes longer = raw_;
  const std::string tail = "bytes past the disk";
  longer.insert(longer.end(), tail.begin(), tail.end());
  WriteFile(dir_ / "long.2d", longer);
  const std::string past =
      ": warning: long.2d is 327699 bytes: the 19 past the 327680 of a raw 2D disk are not read";

  Extracted full = Extract({"-f", "raw"}, dir_ / "disk.2d");
  ScratchDir out;
  RunResult run = RunProgram(out.path(), ZELVORIN_PATH, {"-f", "raw", dir_ / "long.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin: warning: " + (dir_ / "long.2d") +
                " is 327699 bytes: the 19 past the 327680 of a raw 2D disk are not read\n",
            run.err);
  EXPECT_EQ(full.run.out, run.out);
  EXPECT_EQ(full.files, out.Files());
  EXPECT_EQ("", Extract({"-q", "-f", "raw"}, dir_ / "long.2d").run.err);

  run = Run(ZELVORIN_INFO_PATH, {"-f", "raw", "long.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin-info" + past + "\n", run.err);
  EXPECT_EQ("image 0: raw 2D image, 327699 bytes, 80 tracks\n",
            run.out.substr(0, run.out.find('\n') + 1));
  // With several containers the warning follows its container's heading.
  RunOptions together;
  together.stderrToStdout = true;
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-f", "raw", "disk.2d", "long.2d"}, together);
  EXPECT_NE(std::string::npos,
            run.out.find("\n==> long.2d <==\nzelvorin-info" + past + "\nimage 0: raw 2D image"))
      << run.out;

  MakeEdits();
  run = Run(ZELVORIN_PACK_PATH, {"-f", "raw", "-d", "edited", "-o", "out.2d", "long.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin-pack" + past + "; out.2d keeps them unchanged\n", run.err);
  Bytes want = Edited(raw_);
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(want, ReadFile(dir_ / "out.2d"));
  run = Run(ZELVORIN_PACK_PATH, {"-n", "-f", "raw", "-d", "edited", "long.2d"});
  EXPECT_EQ("zelvorin-pack" + past + "\n", run.err);

  if (ReadFile(ZELVORIN_PATCH_PATH).empty() && !OnWindows()) return;
  run =
      Run(ZELVORIN_PATCH_PATH, {"--create", "-f", "raw", "-d", "edited", "-o", "p.zip", "long.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin-patch" + past + "\n", run.err);
  run = Run(ZELVORIN_PATCH_PATH, {"--apply", "-f", "raw", "-o", "patched.2d", "p.zip", "long.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("zelvorin-patch" + past + "; patched.2d keeps them unchanged\n", run.err);
  EXPECT_EQ(want, ReadFile(dir_ / "patched.2d"));
}

TEST_F(RawFormTest, OneImageAsInAOneImageD88) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
  };
  const Case kCases[] = {
      {ZELVORIN_PATH, {"-f", "raw", "-i", "1", "disk.2d"}, 1},
      {ZELVORIN_PACK_PATH, {"-f", "raw", "-i", "1", "-n", "disk.2d"}, 1},
      {ZELVORIN_PATCH_PATH, {"--create", "-f", "raw", "-i", "1", "-o", "p.zip", "disk.2d"}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    if (ReadFile(c.program).empty() && !OnWindows()) continue;
    RunResult run = Run(c.program, c.args);
    EXPECT_EQ(c.status, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find(": no image 1 in disk.2d, which holds 1 image (0)\n"))
        << run.err;
  }
  RunResult run = Run(ZELVORIN_INFO_PATH, {"-f", "raw", "-i", "1", "disk.2d"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_NE(std::string::npos,
            run.out.find("extraction check of image 1: the container holds 1 image (0)\n"));
}

TEST_F(RawFormTest, TheFormIsChosenOnlyByTheOption) {
  // A D88 named .2d is read as a D88, and a raw file named .d88 with -f
  // raw as raw.
  WriteFile(dir_ / "named.2d", d88_);
  WriteFile(dir_ / "named.d88", raw_);
  RunResult run = Run(ZELVORIN_INFO_PATH, {"named.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(0u, run.out.find("image 0: \"\", media 2D (0x00)"));
  run = Run(ZELVORIN_INFO_PATH, {"-f", "raw", "named.d88"});
  EXPECT_EQ(0u, run.out.find("image 0: raw 2D image, 327680 bytes"));
  // A raw file read as a D88 is no disk: its first bytes are no header.
  run = Run(ZELVORIN_INFO_PATH, {"disk.2d"});
  EXPECT_EQ(std::string::npos, run.out.find("raw 2D image"));

  RunOptions pipe;
  pipe.stdinFromPipe = true;
  pipe.stdinData = Text(raw_);
  run = RunProgram(dir_.path(), ZELVORIN_INFO_PATH, {"-f", "raw", "-"}, pipe);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ(0u, run.out.find("image 0: raw 2D image, 327680 bytes, 80 tracks\n"));
}

TEST_F(RawFormTest, AWrongFormIsAUsageError) {
  struct Case {
    const char* program;
    const char* name;
    std::vector<std::string> args;
    const char* reason;
  };
  const Case kCases[] = {
      {ZELVORIN_PATH, "zelvorin", {"-f", "RAW", "disk.2d"}, "invalid format 'RAW' (d88 or raw)"},
      {ZELVORIN_PATH, "zelvorin", {"--format=2d", "disk.2d"}, "invalid format '2d' (d88 or raw)"},
      {ZELVORIN_PATH, "zelvorin", {"disk.2d", "-f"}, "option requires an argument -- 'f'"},
      {ZELVORIN_INFO_PATH,
       "zelvorin-info",
       {"-f", "", "disk.2d"},
       "invalid format '' (d88 or raw)"},
      {ZELVORIN_PACK_PATH,
       "zelvorin-pack",
       {"-f", "d77", "-n", "disk.2d"},
       "invalid format 'd77' (d88 or raw)"},
      {ZELVORIN_PATCH_PATH,
       "zelvorin-patch",
       {"--create", "-f", "x", "-o", "p.zip", "disk.2d"},
       "invalid format 'x' (d88 or raw)"},
      {ZELVORIN_PATCH_PATH,
       "zelvorin-patch",
       {"--list", "-f", "raw", "p.zip"},
       "--list takes a patch and no other option"},
      {ZELVORIN_PATCH_PATH,
       "zelvorin-patch",
       {"--list", "-n", "p.zip"},
       "--list takes a patch and no other option"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reason);
    if (ReadFile(c.program).empty() && !OnWindows()) continue;
    RunResult run = Run(c.program, c.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    const std::string want = std::string(c.name) + ": " + c.reason + "\nTry '" + c.name +
                             " --help' for more information.\n";
    ASSERT_GE(run.err.size(), want.size()) << run.err;
    EXPECT_EQ(want, run.err.substr(run.err.size() - want.size()));
    EXPECT_EQ(0u, run.err.find("Usage: "));
  }
}

}  // namespace
