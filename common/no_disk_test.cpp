// A file that is no disk (a text, a raw image read as D88) as each program
// meets it: zelvorin writes its zero-filled files and says why, the others
// refuse it in the same words, and a refusal writes nothing.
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

// The wording the programs share; each test adds the program's name before it and the ending that
// program gives.
const char kNoDisk[] =
    "notes.txt holds none of the sectors zelvorin reads: it is not a D88 disk image of this kind";
// The same sentence with a hint that follows from the file's size, which notes.txt does not have.
const char kRawSized[] =
    "x.2d holds none of the sectors zelvorin reads: it is not a D88 disk image of this kind; at "
    "327,680 bytes it may be a raw disk image, which -f raw reads";


// Gives each test a scratch directory of its own with two inputs that are no disk and a directory
// of earlier output, so that a test can tell files left alone from files overwritten.
class NoDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "notes.txt", Notes(3000));
    // 327680 is the size the raw hint names, so this input must draw the longer message.
    WriteFile(dir_ / "x.2d", Notes(327680));
    ASSERT_TRUE(MakeDirectory(dir_ / "files"));
    // The user's earlier files, one of them edited.
    WriteFile(dir_ / "files/VOICE.BIN", Bytes(1024, 'e'));
    // A record name that a run without records does not write: the first test expects it to be
    // reported as left over, not deleted.
    WriteFile(dir_ / "files/ZD000", Bytes(700, 'r'));
  }

  // The scratch directory is the working directory, so arguments and the messages that quote them
  // hold bare names such as notes.txt.
  RunResult Run(const char* program, const std::vector<std::string>& args) {
    return RunProgram(dir_.path(), program, args);
  }

  ScratchDir dir_;
};

// Without --strict a file that is no disk still counts as success: status 0, the full list of
// names on standard output and the reason only as a warning on standard error.
TEST_F(NoDiskTest, ZelvorinWritesZerosAndSaysWhy) {
  RunResult run = Run(ZELVORIN_PATH, {"-d", "files", "notes.txt"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("VOICE.BIN\nDRIVER1.BIN\nDRIVER2.BIN\nDRIVER3.BIN\nZV000\nZV001\nZV002\nZV003\nZV004\n",
            run.out);
  EXPECT_EQ(std::string("zelvorin: warning: ") + kNoDisk +
                "; every file is zero-filled\n"
                "zelvorin: warning: files holds ZD000 (1 file) beyond this run's 0 records: not "
                "of this disk; nothing was deleted\n",
            run.err);
  Files files = ScratchDir::Contents(dir_ / "files");
  // The fixture filled VOICE.BIN with 'e', so zeros here show that the earlier file was replaced.
  EXPECT_EQ(std::string(1024, '\0'), files["VOICE.BIN"]);
  EXPECT_EQ(std::string(24, '\0'), files["ZV004"]);

  // -q drops the warning but leaves the status at 0.
  run = Run(ZELVORIN_PATH, {"-q", "-d", "quiet", "notes.txt"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);

  // The output directory is not one the fixture made, so no warning about leftover files follows
  // the first.
  run = Run(ZELVORIN_PATH, {"-d", "raw", "x.2d"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(std::string("zelvorin: warning: ") + kRawSized + "; every file is zero-filled\n",
            run.err);

  // --strict writes nothing.
  ScratchDir strict;
  // Runs in an empty directory of its own, with the input given by its path in the other one, so
  // that any file written would show in Files(). The message repeats the path as it was given.
  run = RunProgram(strict.path(), ZELVORIN_PATH, {"--strict", dir_ / "notes.txt"});
  EXPECT_EQ(2, run.exitStatus);
  EXPECT_EQ("", run.out);
  const std::string refusal = "zelvorin: " + (dir_ / "notes.txt") +
                              " holds none of the sectors zelvorin reads: it is not a D88 disk "
                              "image of this kind; nothing written\n";
  // Only the end of the output is compared, which leaves room for lines before the refusal. The
  // size is asserted first because the subtraction below is unsigned and would wrap on a shorter
  // text.
  ASSERT_GE(run.err.size(), refusal.size()) << run.err;
  EXPECT_EQ(refusal, run.err.substr(run.err.size() - refusal.size()));
  EXPECT_EQ(Files{}, strict.Files());
}

// Here the sentence is the program's result, not an error: it is the last line of standard output,
// and standard error stays empty although the status is 2.
TEST_F(NoDiskTest, InfoSaysSoInItsResult) {
  struct Case {
    std::string path;
    std::string result;
  } cases[] = {
      {"notes.txt", std::string("result: ") + kNoDisk + "\n"},
      {"x.2d", std::string("result: ") + kRawSized + "\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    RunResult run = Run(ZELVORIN_INFO_PATH, {t.path});
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("", run.err);
    ASSERT_GE(run.out.size(), t.result.size());
    EXPECT_EQ(t.result, run.out.substr(run.out.size() - t.result.size()));
  }
}

// The pack and the patch tool, both ways, refuse it with status 2 and write
// nothing: the refusal comes from the pack's load, which both share.
TEST_F(NoDiskTest, PackAndPatchRefuseIt) {
  // An empty read means the patch tool was not built, and its cases are then left out; on Windows
  // the tool is taken to be there whatever the read gives.
  const bool patch = !ReadFile(ZELVORIN_PATCH_PATH).empty() || OnWindows();
  if (patch) {
    // A patch made on a real disk, to apply to the text.
    WriteFile(dir_ / "disk.d88", Build(StandardDisk("DISK")));
    ASSERT_TRUE(MakeDirectory(dir_ / "edited"));
    // Extracts the real disk into edited; the change to VOICE.BIN that follows gives the patch a
    // difference to carry.
    ASSERT_EQ(0, RunProgram(dir_ / "edited", ZELVORIN_PATH, {"-q", "../disk.d88"}).exitStatus);
    WriteFile(dir_ / "edited/VOICE.BIN", Bytes(1024, 'v'));
    RunResult made =
        Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "edited", "-o", "p.zip", "disk.d88"});
    ASSERT_EQ(0, made.exitStatus) << made.err;
  }
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* name;  // of the program in its messages
    bool needsPatch;
  } cases[] = {
      {ZELVORIN_PACK_PATH, {"-n", "-d", "files", "notes.txt"}, "zelvorin-pack", false},
      {ZELVORIN_PACK_PATH, {"-d", "files", "-o", "out", "notes.txt"}, "zelvorin-pack", false},
      {ZELVORIN_PACK_PATH, {"-d", "files", "-o", "out", "x.2d"}, "zelvorin-pack", false},
      {ZELVORIN_PATCH_PATH, {"--create", "-d", "files", "-o", "out", "notes.txt"},
       "zelvorin-patch", true},
      {ZELVORIN_PATCH_PATH, {"--apply", "-o", "out", "p.zip", "notes.txt"}, "zelvorin-patch",
       true},
      {ZELVORIN_PATCH_PATH, {"--apply", "-n", "p.zip", "notes.txt"}, "zelvorin-patch", true},
  };
  // Taken once p.zip and edited exist, so that the comparison after each case catches only what
  // the refused run itself created or changed.
  const Files before = dir_.Files();
  for (const Case& t : cases) {
    if (t.needsPatch && !patch) continue;
    SCOPED_TRACE(t.name + (" " + t.args[0]));
    RunResult run = Run(t.program, t.args);
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ("", run.out);
    // The disk is the last argument of each case, so it decides which sentence is due: x.2d the
    // one with the raw hint, notes.txt the plain one. The whole of standard error is compared, so
    // nothing else may be printed.
    EXPECT_EQ(std::string(t.name) + ": " + (t.args.back() == "x.2d" ? kRawSized : kNoDisk) + "\n",
              run.err);
    EXPECT_EQ(before, dir_.Files());
  }
}

// zelvorin-convert refuses it after its check, in the same words (the raw
// hint in its own option), with status 2; forced, it writes the zeros and
// says why. A file too short for an image header is told so.
TEST_F(NoDiskTest, ConvertRefusesItOrWarnsOfIt) {
  if (ReadFile(ZELVORIN_CONVERT_PATH).empty() && !OnWindows()) GTEST_SKIP() << "not built";
  // Too short for a complete header, so it gets a message of its own instead of the one about
  // sectors.
  WriteFile(dir_ / "short.txt", Notes(687));
  const std::string kRawHint =
      "x.2d holds none of the sectors zelvorin reads: it is not a D88 disk image of this kind; at "
      "327,680 bytes it may be a raw disk image, which --from=raw reads";
  const std::string kNoHeader = "short.txt holds no disk image (no complete header)";
  // The last line depends on both the input and --force: without it the line ends in "nothing
  // written" and the status is 2, with it the line is a warning that names the output and the
  // status is 0.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string lastLine;
  } cases[] = {
      {{"--from=d88", "notes.txt", "out.2d"}, 2, kNoDisk + std::string("; nothing written")},
      {{"--from=d88", "x.2d", "out.2d"}, 2, kRawHint + "; nothing written"},
      {{"--from=d88", "short.txt", "out.2d"}, 2, kNoHeader + "; nothing written"},
      {{"--force", "--from=d88", "notes.txt", "out.2d"},
       0,
       "warning: " + std::string(kNoDisk) + "; out.2d holds only zero bytes"},
      {{"--force", "--from=d88", "short.txt", "out.2d"},
       0,
       "warning: " + kNoHeader + ": out.2d holds only zero bytes"},
  };
  const Files before = dir_.Files();
  for (const Case& t : cases) {
    // The input is the last argument but one, before the output's name.
    SCOPED_TRACE(t.args[t.args.size() - 2]);
    RunResult run = Run(ZELVORIN_CONVERT_PATH, t.args);
    EXPECT_EQ(t.status, run.exitStatus);
    const std::string last = "zelvorin-convert: " + t.lastLine + "\n";
    ASSERT_GE(run.err.size(), last.size()) << run.err;
    EXPECT_EQ(last, run.err.substr(run.err.size() - last.size()));
    // The report of the check must open standard error in each case, forced or not, and the
    // expected line must close it; what stands between them is not compared.
    EXPECT_EQ(0u, run.err.find("extraction check of image 0 (sectors 1-16, N 1):\n"));
    Files files = dir_.Files();
    // A forced run leaves out.2d behind. Once its zeros are checked it is removed from the disk,
    // so that the next case starts from the same files, and from the map, so that one comparison
    // with before serves both outcomes.
    if (t.status == 0) {
      EXPECT_EQ(std::string(327680, '\0'), files["out.2d"]);
      ASSERT_TRUE(RemoveFile(dir_ / "out.2d"));
      files.erase("out.2d");
    }
    EXPECT_EQ(before, files);
  }
}

}  // namespace
