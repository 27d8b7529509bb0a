// The tool as its users run it: a child process in a fresh directory, with
// its exit status, both output streams and every file it leaves compared
// byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/expected_run.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

// Googletest builds a new fixture for each test, so each starts in an empty directory. The
// container is put in the same directory as the outputs and passed by its bare name, which is the
// name the messages show; Outputs leaves it out so that a comparison sees only what the tool
// wrote.
class ZelvorinTest : public ::testing::Test {
 protected:
  RunResult RunOn(const Bytes& container) {
    WriteFile(dir_ / "disk.d88", container);
    return RunProgram(dir_.path(), ZELVORIN_PATH, {"disk.d88"});
  }
  Files Outputs() const { return dir_.Files({"disk.d88"}); }

  ScratchDir dir_;
};

TEST_F(ZelvorinTest, ExtractsAWellFormedDisk) {
  Image image = StandardDisk();
  // Offsets count from zero but the listing counts from one: track index 3, slot 4 is printed as
  // trk=04 sec= 5.
  PutRecord(image, 3 * 4096 + 4 * 256, 700);     // trk=04 sec= 5
  // Only 256 bytes remain in this track, so the other 744 come from the start of the next one.
  PutRecord(image, 10 * 4096 + 15 * 256, 1000);  // crosses a track
  PutRecord(image, 0, 6);                        // first slot
  // Offset 327424, the last 256-byte slot of the 327,680 bytes loaded.
  PutRecord(image, 79 * 4096 + 15 * 256, 6);     // last slot
  RunResult run = RunOn(Build(image));

  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(std::string("ZD000 trk=01 sec= 1 size=   6\n"
                        "ZD001 trk=04 sec= 5 size= 700\n"
                        "ZD002 trk=11 sec=16 size=1000\n"
                        "ZD003 trk=80 sec=16 size=   6\n") +
                kFixedLines,
            run.out);
  // The expected records are cut from the modelled load at the offsets used above, so the data is
  // checked as well as the listing.
  std::string disk = LoadedBytes(image);
  Files want = FixedFiles(image);
  want["ZD000"] = disk.substr(0, 6);
  want["ZD001"] = disk.substr(3 * 4096 + 4 * 256, 700);
  want["ZD002"] = disk.substr(10 * 4096 + 15 * 256, 1000);
  want["ZD003"] = disk.substr(79 * 4096 + 15 * 256, 6);
  EXPECT_EQ(want, Outputs());
}

TEST_F(ZelvorinTest, CommandLineAndOpenFailures) {
  MakeDirectory(dir_ / "adir");
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_PATH,
      {
          {"no argument", {}, UsageError("zelvorin", "missing container")},
          {"two arguments", {"a.d88", "b.d88"}, UsageError("zelvorin", "extra operand 'b.d88'")},
          {"three, with an option", {"-q", "a.d88", "b.d88", "c.d88"},
           UsageError("zelvorin", "extra operand 'b.d88'")},
          {"an unknown long option", {"--verbose", "a.d88"},
           UsageError("zelvorin", "unrecognized option '--verbose'")},
          {"an unknown option", {"-C", "out", "a.d88"},
           UsageError("zelvorin", "invalid option -- 'C'")},
          {"an option without its value", {"a.d88", "-d"},
           UsageError("zelvorin", "option requires an argument -- 'd'")},
          {"a long option without its value", {"a.d88", "--image"},
           UsageError("zelvorin", "option '--image' requires an argument")},
          {"a value for a flag", {"--strict=yes", "a.d88"},
           UsageError("zelvorin", "option '--strict' doesn't allow an argument")},
          {"options but no container", {"--strict", "-d", "out"},
           UsageError("zelvorin", "missing container")},
          // An image number is checked before anything is opened.
          {"an image that is not a number", {"-i", "abc", "missing.d88"},
           UsageError("zelvorin", "invalid image number 'abc'")},
          {"an empty image number", {"--image=", "missing.d88"},
           UsageError("zelvorin", "invalid image number ''")},
          {"a negative image number", {"-i", "-1", "missing.d88"},
           UsageError("zelvorin", "invalid image number '-1'")},
          {"missing file",
           {"missing.d88"},
           std::string(kOpenFailure) +
               "zelvorin: cannot open missing.d88: No such file or directory\n"},
          {"a directory",
           {"adir"},
           std::string(kOpenFailure) + "zelvorin: cannot open adir: Is a directory\n"},
      });
  // No failure above may leave a file. The directory made for the test does not show here, since
  // only files are listed.
  EXPECT_EQ(Files{}, Outputs());
}

TEST_F(ZelvorinTest, ContainerWithoutImagesGivesZeroFiles) {
  // An empty file, and one a single byte short of the 688-byte D88 header.
  for (size_t length : {0, 687}) {
    SCOPED_TRACE(length);
    Bytes bytes = Build(StandardDisk());
    bytes.resize(length);
    RunResult run = RunOn(bytes);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(
        "zelvorin: warning: disk.d88 holds no disk image (no complete header): every file is "
        "zero-filled\n",
        run.err);
    EXPECT_EQ(kFixedLines, run.out);
    Files want = {{"VOICE.BIN", std::string(1024, '\0')},
                  {"DRIVER1.BIN", std::string(3072, '\0')},
                  {"DRIVER2.BIN", std::string(1024, '\0')},
                  {"DRIVER3.BIN", std::string(1792, '\0')}};
    for (int i = 0; i < 5; ++i) want["ZV00" + std::to_string(i)] = std::string(24, '\0');
    EXPECT_EQ(want, Outputs());
  }
}

TEST_F(ZelvorinTest, OverwritesExistingFiles) {
  // Both old files are longer than the new ones (1024 and 24 bytes), so a tail left over from the
  // old contents would show.
  WriteFile(dir_ / "VOICE.BIN", Bytes(5000, 'x'));
  WriteFile(dir_ / "ZV004", Bytes(100, 'x'));
  Image image = StandardDisk();
  RunResult run = RunOn(Build(image));
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(FixedFiles(image), Outputs());
}

TEST_F(ZelvorinTest, ReportsFilesThatCannotBeWritten) {
  Image image = StandardDisk();
  PutRecord(image, 0, 6);
  // A directory under an output's name makes that one write fail, while the other files must still
  // be written.
  MakeDirectory(dir_ / "ZD000");
  MakeDirectory(dir_ / "DRIVER2.BIN");
  RunResult run = RunOn(Build(image));

  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(std::string("ZD000 trk=01 sec= 1 size=   6\n") + kFixedLines, run.out);
  EXPECT_EQ(
      "zelvorin: cannot write ZD000: Is a directory\n"
      "zelvorin: cannot write DRIVER2.BIN: Is a directory\n",
      run.err);
  Files want = FixedFiles(image);
  want.erase("DRIVER2.BIN");
  EXPECT_EQ(want, Outputs());  // and no temporary file is left
}

TEST_F(ZelvorinTest, ReportsStandardOutputThatCannotBeWritten) {
  if (FullDevice().empty()) GTEST_SKIP() << "no /dev/full on Windows";
  Image image = StandardDisk();
  WriteFile(dir_ / "disk.d88", Build(image));
  // The last argument sends standard output to a device that refuses every write as if the disk
  // were full.
  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATH, {"disk.d88"}, FullDevice());
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write standard output: No space left on device\n", run.err);
  EXPECT_EQ(FixedFiles(image), Outputs());
}

// Standard output fails while the record lines still fill the stdio
// buffer again and again: one report with the reason, every file written.
TEST_F(ZelvorinTest, StandardOutputFailingMidRun) {
  if (FullDevice().empty()) GTEST_SKIP() << "no /dev/full on Windows";
  Image image = StandardDisk();
  // 1280 lines of 30 or 31 bytes come to over 38,000, enough to flush a usual stdio buffer several
  // times before the run ends.
  for (int slot = 0; slot < 1280; ++slot) PutRecord(image, slot * 256, 6);
  WriteFile(dir_ / "disk.d88", Build(image));
  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATH, {"disk.d88"}, FullDevice());
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write standard output: No space left on device\n", run.err);
  Files files = Outputs();
  EXPECT_EQ(1280u + 9u, files.size());
  EXPECT_EQ(LoadedBytes(image).substr(1279 * 256, 6), files["ZD1279"]);
  // ZV004 is the last file of a run, so its presence shows that the failure did not stop the
  // extraction.
  EXPECT_EQ(FixedFiles(image)["ZV004"], files["ZV004"]);
}

// Containers written by another D88 implementation: freshly formatted,
// with no data records; the truncated one lacks most of track index 79.
TEST_F(ZelvorinTest, RealDisks) {
  for (const char* name : {"legacy89diskkit_phase2_test.d88", "legacy89diskkit_test_improved.d88",
                           "legacy89diskkit_test_truncated.d88"}) {
    SCOPED_TRACE(name);
    // A fresh directory for each container, which is itself read from elsewhere, so nothing has to
    // be left out of the file list.
    ScratchDir dir;
    std::string path = std::string(REALDISKS_DIR) + "/" + name;
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {path});
    EXPECT_EQ(0, run.exitStatus);
    // Cut in track index 79: its sectors 2-16 are not read, and stay zero.
    std::string truncated =
        "zelvorin: warning: 15 of 1308 sectors not read (missing or short): "
        "the files hold zero bytes there; zelvorin-info " +
        path + " tells which\n";
    // The 1308 are 1280 sectors for the load, 4 + 12 + 4 + 7 for the fixed extracts and 1 for the
    // short records. All 15 sectors from the gap to the track's end count as not read. The path is
    // expected unquoted, so REALDISKS_DIR must need no shell quoting.
    EXPECT_EQ(std::strstr(name, "truncated") ? truncated : "", run.err);
    EXPECT_EQ(kFixedLines, run.out);
    Files files = dir.Files();
    EXPECT_EQ(9u, files.size());
    // 0xE5 is the usual filler of a freshly formatted disk, so these bytes were read from the
    // container and are not leftover zeros.
    EXPECT_EQ(std::string(1024, '\xE5'), files["VOICE.BIN"]);
  }
}

}  // namespace
