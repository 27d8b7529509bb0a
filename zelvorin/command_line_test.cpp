// zelvorin's options, inputs and outputs as a careful user meets them: each
// run is a child process in a fresh directory, compared byte for byte with
// the plain one-argument run on a regular file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/process.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

// A standard disk with one 6-byte record in track index 0, sector 1, and
// its name marking which disk it is. ZV000 holds the bytes that a text-mode
// stream would change (LF, CR LF, and Ctrl+Z, which ends a text-mode
// read on Windows), so every run compares them too.
Image MarkedDisk(const std::string& name) {
  Image image = StandardDisk(name);
  PutRecord(image, 0, 6);
  Bytes& shortRecords = At(image, 77, 5).data;
  shortRecords[0] = static_cast<unsigned char>(name[0]);
  const unsigned char kText[] = {0x01, 0x0A, 0x02, 0x0D, 0x0A, 0x1A, 0x03};
  std::copy(kText, kText + sizeof kText, shortRecords.begin() + 1);
  return image;
}

// What one run did: its status, both streams and every file it left.
struct Outcome {
  RunResult run;
  Files files;
};

void ExpectSameOutcome(const Outcome& want, const Outcome& got) {
  EXPECT_EQ(want.run.exitStatus, got.run.exitStatus);
  EXPECT_EQ(want.run.out, got.run.out);
  EXPECT_EQ(want.run.err, got.run.err);
  EXPECT_EQ(want.files, got.files);
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Store("disk.d88", Build(MarkedDisk("A DISK"))); }

  // Containers live apart from the run's directory, so that its files are
  // exactly what the run wrote.
  std::string Store(const std::string& name, const Bytes& bytes) {
    WriteFile(inputs_ / name, bytes);
    return inputs_ / name;
  }

  // Runs zelvorin in a fresh directory.
  Outcome RunFresh(const std::vector<std::string>& args, const RunOptions& options = {}) {
    ScratchDir dir;
    Outcome outcome;
    outcome.run = RunProgram(dir.path(), ZELVORIN_PATH, args, options);
    outcome.files = dir.Files();
    return outcome;
  }

  // The container through a pipe on standard input.
  RunOptions Piped(const std::string& container = "disk.d88") {
    RunOptions options;
    options.stdinFromPipe = true;
    Bytes bytes = ReadFile(inputs_ / container);
    options.stdinData.assign(bytes.begin(), bytes.end());
    return options;
  }

  // The system calls of a run of zelvorin under strace (filter its -e, and
  // only those on onlyPath if given), as strace writes them, one a line.
  std::string TraceCalls(const std::string& filter, const std::vector<std::string>& args,
                         const RunOptions& options, const std::string& onlyPath = "") {
    std::string trace = inputs_ / "trace.txt";
    std::vector<std::string> straceArgs = {"-qq", "-o", trace, "-e", filter};
    if (!onlyPath.empty()) straceArgs.insert(straceArgs.end(), {"-P", onlyPath});
    straceArgs.push_back(ZELVORIN_PATH);
    straceArgs.insert(straceArgs.end(), args.begin(), args.end());
    RunProgram(inputs_.path(), "/usr/bin/strace", straceArgs, options);
    return Text(ReadFile(trace));
  }

  // The plain run on a regular file that every other form must equal.
  Outcome Reference(const std::string& container = "disk.d88") {
    return RunFresh({inputs_ / container});
  }

  ScratchDir inputs_;
  ScratchDir dir_;
};

TEST_F(CommandLineTest, HelpAndVersion) {
  const std::string version = VersionText("zelvorin");
  struct Case {
    std::vector<std::string> args;
    std::string outStart;
  } cases[] = {
      {{"--help"}, "Usage: zelvorin [OPTION]... CONTAINER\n"},
      {{"--strict", "--help", "x.d88"}, "Usage: zelvorin [OPTION]... CONTAINER\n"},
      {{"--version"}, version},
      {{"--version", "x.d88", "y.d88"}, version},
      // Help wins over the version, whichever comes first.
      {{"--help", "--version"}, "Usage: zelvorin [OPTION]... CONTAINER\n"},
      {{"--version", "--help"}, "Usage: zelvorin [OPTION]... CONTAINER\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.args[0]);
    Outcome got = RunFresh(t.args);
    EXPECT_EQ(0, got.run.exitStatus);
    EXPECT_EQ("", got.run.err);
    EXPECT_EQ(t.outStart, got.run.out.substr(0, t.outStart.size()));
    EXPECT_EQ(Files{}, got.files);
  }
  EXPECT_EQ(version, RunFresh({"--version"}).run.out);
  // A wrong command line wins over both, before or after them.
  ExpectCommandFailures(dir_.path(), ZELVORIN_PATH,
                        {{"help, then a wrong option", {"--help", "-x"},
                          UsageError("zelvorin", "invalid option -- 'x'")},
                         {"a wrong option, then the version", {"--bogus", "--version"},
                          UsageError("zelvorin", "unrecognized option '--bogus'")}});
}

TEST_F(CommandLineTest, HelpOnStandardOutputThatCannotBeWritten) {
  if (FullDevice().empty()) GTEST_SKIP() << "no /dev/full on Windows";
  RunOptions full;
  full.stdoutPath = FullDevice();
  Outcome failed = RunFresh({"--help"}, full);
  EXPECT_EQ(1, failed.run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write standard output: No space left on device\n", failed.run.err);
}

// A lone argument is a path even when it looks like an option, as long as
// something of that name is there: a file, a directory, a link, even one
// that leads nowhere; and so is every argument after --.
TEST_F(CommandLineTest, ALonePathMayStartWithADash) {
  Outcome want = Reference();
  for (const char* name : {"-d", "--strict", "--image=1", "--verbose", "-i", "--"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    WriteFile(dir / name, ReadFile(inputs_ / "disk.d88"));
    Outcome got;
    got.run = RunProgram(dir.path(), ZELVORIN_PATH, {name});
    got.files = dir.Files({name});
    ExpectSameOutcome(want, got);
  }
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "--verbose"));
  std::vector<CommandFailure> cases = {
      {"a directory of that name",
       {"--verbose"},
       std::string(kOpenFailure) + "zelvorin: cannot open --verbose: Is a directory\n"},
      {"after --, a name that is not there",
       {"--", "-x"},
       std::string(kOpenFailure) + "zelvorin: cannot open -x: No such file or directory\n"},
  };
  if (MakeSymlink("nowhere.d88", dir / "-q")) {
    cases.push_back(
        {"a link that leads nowhere",
         {"-q"},
         std::string(kOpenFailure) + "zelvorin: cannot open -q: No such file or directory\n"});
  }
  ExpectCommandFailures(dir.path(), ZELVORIN_PATH, cases);
  ASSERT_TRUE(MakeDirectory(dir / "-C"));
  ExpectCommandFailures(dir.path(), ZELVORIN_INFO_PATH,
                        {{"zelvorin-info, a directory of that name",
                          {"-C"},
                          "zelvorin-info: cannot open -C: Is a directory\n"}});
  EXPECT_EQ(Files{}, dir.Files({"--verbose", "-q", "-C"}));
}

// A lone argument that starts with '-' and names nothing is taken as an
// option: the usage message says what is wrong with it.
TEST_F(CommandLineTest, ALoneOptionThatNamesNothing) {
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_PATH,
      {{"an unknown long option",
        {"--verbose"},
        UsageError("zelvorin", "unrecognized option '--verbose'")},
       {"an option without its value",
        {"-i"},
        UsageError("zelvorin", "option requires an argument -- 'i'")},
       {"a flag", {"-q"}, UsageError("zelvorin", "missing container")},
       {"the end of the options", {"--"}, UsageError("zelvorin", "missing container")}});
  ExpectCommandFailures(
      dir_.path(), ZELVORIN_INFO_PATH,
      {{"an unknown option", {"-C"}, UsageError("zelvorin-info", "invalid option -- 'C'")},
       {"a flag", {"--hash"}, UsageError("zelvorin-info", "missing container")}});
  EXPECT_EQ(Files{}, dir_.Files());
}

// Standard input, a pipe and a FIFO give exactly the regular file's run.
TEST_F(CommandLineTest, InputsThatCannotSeek) {
  std::string bytes(reinterpret_cast<const char*>(ReadFile(inputs_ / "disk.d88").data()),
                    ReadFile(inputs_ / "disk.d88").size());
  Outcome want = Reference();
  Store("empty.d88", {});
  Outcome wantEmpty = Reference("empty.d88");
  wantEmpty.run.err =
      "zelvorin: warning: standard input holds no disk image (no complete header): every file "
      "is zero-filled\n";

  RunOptions regularStdin;
  regularStdin.stdinPath = inputs_ / "disk.d88";
  RunOptions pipe;
  pipe.stdinFromPipe = true;
  pipe.stdinData = bytes;
  RunOptions emptyPipe;
  emptyPipe.stdinFromPipe = true;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    RunOptions options;
    Outcome want;
  } cases[] = {
      {"- from a regular file", {"-"}, regularStdin, want},
      {"- from a pipe", {"-"}, pipe, want},
      {"/dev/stdin from a pipe", {"/dev/stdin"}, pipe, want},
      {"- from an empty pipe", {"-"}, emptyPipe, wantEmpty},
  };
  ScratchDir tmp;  // the unnamed copy must leave nothing behind
  for (Case& t : cases) {
    SCOPED_TRACE(t.what);
    if (OnWindows() && t.args[0] == "/dev/stdin") continue;
    t.options.environment = TemporaryDirectoryVariables(tmp.path());
    ExpectSameOutcome(t.want, RunFresh(t.args, t.options));
  }
  EXPECT_EQ(Files{}, tmp.Files());

  std::string fifo = inputs_ / "fifo";
  if (!MakeFifo(fifo)) GTEST_SKIP() << "no FIFOs on Windows";
  std::thread writer([&] { WriteFile(fifo, ReadFile(inputs_ / "disk.d88")); });
  Outcome fromFifo = RunFresh({fifo});
  writer.join();
  ExpectSameOutcome(want, fromFifo);
}

TEST_F(CommandLineTest, InputThatCannotBeCopied) {
  RunOptions pipe;
  pipe.stdinFromPipe = true;
  pipe.stdinData = "not much";
  pipe.environment = TemporaryDirectoryVariables(inputs_ / "missing");
  Outcome got = RunFresh({"-"}, pipe);
  EXPECT_EQ(1, got.run.exitStatus);
  EXPECT_EQ("", got.run.out);
  EXPECT_EQ(std::string(kOpenFailure) +
                "zelvorin: cannot copy standard input to a temporary file in " +
                SystemPath(inputs_ / "missing") + ": No such file or directory\n",
            got.run.err);
  EXPECT_EQ(Files{}, got.files);
}

// Where the file system has no O_TMPFILE, the copy of standard input is
// a named file unlinked at once; one that cannot be unlinked would outlive
// the run, so it is an error before anything is written.
TEST_F(CommandLineTest, ACopyThatKeepsItsName) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  ScratchDir tmp;
  RunOptions pipe = Piped();
  pipe.environment = {{"TMPDIR", tmp.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  // Which openat makes the nameless copy.
  std::string opens = TraceCalls("trace=openat", {"-"}, pipe);
  size_t at = opens.find("O_TMPFILE");
  ASSERT_NE(std::string::npos, at);
  int which = 1;
  for (size_t line = opens.find('\n'); line < at; line = opens.find('\n', line + 1)) ++which;
  const std::string noTmpfile = "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(which);
  Outcome want = Reference();

  ScratchDir dir;
  RunResult run = RunProgram(dir.path(), "/usr/bin/strace",
                             {"-qq", "-o", "/dev/null", "-e", noTmpfile, ZELVORIN_PATH, "-"}, pipe);
  ExpectSameOutcome(want, {run, dir.Files()});
  EXPECT_EQ(Files{}, tmp.Files());  // the named copy was unlinked

  run = RunProgram(dir.path(), "/usr/bin/strace",
                   {"-qq", "-o", "/dev/null", "-e", noTmpfile, "-e", "inject=unlink:error=EACCES",
                    ZELVORIN_PATH, "-"},
                   pipe);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.out);
  Files left = tmp.Files();
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(0u, left.begin()->first.find("zelvorin-input-"));
  EXPECT_EQ(std::string(kOpenFailure) + "zelvorin: cannot remove temporary file " + tmp.path() +
                "/" + left.begin()->first + ": Permission denied\n",
            run.err);
  EXPECT_EQ(want.files, dir.Files());  // those of the first run, untouched
}

TEST_F(CommandLineTest, DirectoryOption) {
  Outcome want = Reference();
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-d", "out/sub"}, {"--directory=out/sub/"}, {"-dout/sub"}}) {
    SCOPED_TRACE(args[0]);
    ScratchDir dir;
    args.push_back(inputs_ / "disk.d88");
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, args);
    EXPECT_EQ(want.run.exitStatus, run.exitStatus);
    EXPECT_EQ(want.run.out, run.out);
    EXPECT_EQ(want.run.err, run.err);
    EXPECT_EQ(want.files, ScratchDir::Contents(dir / "out/sub"));
    EXPECT_EQ(Files{}, dir.Files());
  }
}

// Non-ASCII names, for the container and for -d, reach the system as they
// are: UTF-8 everywhere, and on POSIX any bytes, such as Shift_JIS.
TEST_F(CommandLineTest, NamesBeyondAscii) {
  Outcome want = Reference();
  struct Case {
    const char* what;
    std::string container, directory;
  } cases[] = {
      {"UTF-8", "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88",  // ディスク
       "\xE5\x87\xBA\xE5\x8A\x9B/\xE3\x82\xB5\xE3\x83\x96"},           // 出力/サブ
      {"Shift_JIS", "\x83\x66\x83\x42\x83\x58\x83\x4E.d88", "\x8F\x6F\x97\xCD"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    // A Windows name is UTF-16: bytes that are not UTF-8 name no file there.
    if (OnWindows() && std::string(t.what) == "Shift_JIS") continue;
    std::string container = Store(t.container, ReadFile(inputs_ / "disk.d88"));
    ScratchDir dir;
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"-d", t.directory, container});
    EXPECT_EQ(want.run.exitStatus, run.exitStatus);
    EXPECT_EQ(want.run.out, run.out);
    EXPECT_EQ(want.run.err, run.err);
    EXPECT_EQ(want.files, ScratchDir::Contents(dir / t.directory));
    // A name that is not there is named back byte for byte.
    run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs_ / ("x" + t.container)});
    EXPECT_EQ(std::string(kOpenFailure) + "zelvorin: cannot open " + inputs_ / ("x" + t.container) +
                  ": No such file or directory\n",
              run.err);
  }
}

TEST_F(CommandLineTest, DirectoryFailures) {
  WriteFile(dir_ / "blocker", {'x'});
  RunResult run =
      RunProgram(dir_.path(), ZELVORIN_PATH, {"-d", "blocker/sub", inputs_ / "disk.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("zelvorin: cannot create directory blocker/sub: Not a directory\n", run.err);
  EXPECT_EQ((Files{{"blocker", "x"}}), dir_.Files());

  // A write that fails names the file with its directory.
  ASSERT_TRUE(MakeDirectory(dir_ / "out"));
  ASSERT_TRUE(MakeDirectory(dir_ / "out/ZV002"));
  run = RunProgram(dir_.path(), ZELVORIN_PATH, {"-d", "out", inputs_ / "disk.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write out/ZV002: Is a directory\n", run.err);
}

// Directories that cannot be made, as a user without root's bypass meets
// them: the reason is the first failed mkdir's own, as mkdir -p gives it,
// however many levels are missing.
TEST_F(CommandLineTest, DirectoryReasonsAsAUser) {
  if (OnWindows()) GTEST_SKIP() << "POSIX permissions";
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "ro"));
  ASSERT_TRUE(SetMode(dir.path(), 0755) && SetMode(dir / "ro", 0555) &&
              SetMode(inputs_.path(), 0755) && SetMode(inputs_ / "disk.d88", 0644));
  RunOptions user;
  user.unprivileged = true;
  if (RunProgram(dir.path(), ZELVORIN_PATH, {"--version"}, user).exitStatus != 0)
    GTEST_SKIP() << "the build is out of an unprivileged user's reach";
  for (const char* target : {"ro/a", "ro/a/b", "ro/a/b/c/"}) {
    SCOPED_TRACE(target);
    RunResult run =
        RunProgram(dir.path(), ZELVORIN_PATH, {"-d", target, inputs_ / "disk.d88"}, user);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(std::string("zelvorin: cannot create directory ") + target +
                  ": Permission denied\n",
              run.err);
  }
  EXPECT_EQ(Files{}, ScratchDir::Contents(dir / "ro"));
}

// An existing directory a user may not write in: every file is named with
// the reason, the lines are printed all the same, and nothing is left.
TEST_F(CommandLineTest, AnOutputDirectoryAUserMayNotWrite) {
  if (OnWindows()) GTEST_SKIP() << "POSIX permissions";
  Outcome want = Reference();
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "ro"));
  ASSERT_TRUE(SetMode(dir.path(), 0755) && SetMode(dir / "ro", 0555) &&
              SetMode(inputs_.path(), 0755) && SetMode(inputs_ / "disk.d88", 0644));
  RunOptions user;
  user.unprivileged = true;
  if (RunProgram(dir.path(), ZELVORIN_PATH, {"--version"}, user).exitStatus != 0)
    GTEST_SKIP() << "the build is out of an unprivileged user's reach";
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"-d", "ro", inputs_ / "disk.d88"}, user);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(want.run.out, run.out);
  std::string err;
  for (size_t line = 0; line < want.run.out.size(); line = want.run.out.find('\n', line) + 1)
    err += "zelvorin: cannot write ro/" +
           want.run.out.substr(line, want.run.out.find_first_of(" \n", line) - line) +
           ": Permission denied\n";
  EXPECT_EQ(err, run.err);
  EXPECT_EQ(Files{}, ScratchDir::Contents(dir / "ro"));
}

TEST_F(CommandLineTest, ImageOption) {
  Image first = MarkedDisk("FIRST"), second = MarkedDisk("SECOND");
  PutRecord(second, 3 * 4096, 6);  // a second record
  Store("chain.d88", Build({first, second}));
  Store("second.d88", Build(second));
  Store("first.d88", Build(first));
  Store("empty.d88", {});
  std::string chain = inputs_ / "chain.d88";

  ExpectSameOutcome(Reference("second.d88"), RunFresh({"-i", "1", chain}));
  ExpectSameOutcome(Reference("second.d88"), RunFresh({"--image=1", chain}));
  ExpectSameOutcome(Reference("first.d88"), RunFresh({chain, "-i0"}));

  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<Case> failures = {
      {{"-i", "2", chain}, "zelvorin: no image 2 in " + chain + ", which holds 2 images (0-1)\n"},
      {{"-i", "4294967296", chain},
       "zelvorin: no image 4294967296 in " + chain + ", which holds 2 images (0-1)\n"},
      {{"-i", "1", inputs_ / "first.d88"},
       "zelvorin: no image 1 in " + inputs_ / "first.d88" + ", which holds 1 image (0)\n"},
      {{"-i", "0", inputs_ / "empty.d88"},
       "zelvorin: no image 0 in " + inputs_ / "empty.d88" + ", which holds no image\n"},
  };
  // The most images a chain holds, 64: the last is there, one more is not.
  std::vector<Image> most(64);
  for (size_t i = 0; i < most.size(); ++i) most[i].name = "I" + std::to_string(i);
  std::string full = Store("full.d88", Build(most));
  Outcome last = RunFresh({"-q", "-i", "63", full});
  EXPECT_EQ(0, last.run.exitStatus);
  EXPECT_EQ("", last.run.err);
  failures.push_back({{"-i", "64", full},
                      "zelvorin: no image 64 in " + full + ", which holds 64 images (0-63)\n"});
  for (const Case& t : failures) {
    SCOPED_TRACE(t.args[1]);
    Outcome got = RunFresh(t.args);
    EXPECT_EQ(1, got.run.exitStatus);
    EXPECT_EQ("", got.run.out);
    EXPECT_EQ(t.err, got.run.err);
    EXPECT_EQ(Files{}, got.files);
  }
}

// An image past 2 GiB in a sparse file (the first image's size field puts
// the second at 2^31 - 256) gives the files it gives alone.
TEST_F(CommandLineTest, AnImagePastTwoGibibytes) {
  Image huge;
  huge.imageSize = 0x7FFFFF00;
  Bytes first = Build(huge), second = Build(MarkedDisk("PAST"));
  Store("past.d88", second);
  const std::string big = inputs_ / "big.d88";
  ASSERT_TRUE(WriteAt(big, 0, first.data(), first.size()));
  ASSERT_TRUE(WriteAt(big, 0x7FFFFF00, second.data(), second.size()));
  ExpectSameOutcome(Reference("past.d88"), RunFresh({"-i", "1", "--strict", big}));
}

TEST_F(CommandLineTest, StrictWritesNothingFromADamagedDisk) {
  ExpectSameOutcome(Reference(), RunFresh({"--strict", inputs_ / "disk.d88"}));

  Image image = MarkedDisk("DAMAGED");
  At(image, 76, 4).r = 49;  // DRIVER1.BIN's first sector
  std::string damaged = Store("damaged.d88", Build(image));
  Outcome got = RunFresh({"--strict", damaged});
  EXPECT_EQ(2, got.run.exitStatus);
  EXPECT_EQ("", got.run.out);
  EXPECT_EQ(
      "extraction check of image 0 (sectors 1-16, N 1):\n"
      "  load: 1267 of 1280 sectors read; not read:\n"
      "    track 76 R 4-16 (R 4 missing)\n"
      "  VOICE.BIN: complete, 1024 bytes\n"
      "  DRIVER1.BIN: 0 of 3072 bytes; track 76 (C 38 H 0 R 4) missing\n"
      "  DRIVER2.BIN: complete, 1024 bytes\n"
      "  DRIVER3.BIN: complete, 1792 bytes\n"
      "  ZV000-ZV004: complete, 120 bytes\n"
      "zelvorin: sectors that the run reads are missing, short or recorded with a read error; "
      "nothing written\n",
      got.run.err);
  EXPECT_EQ(Files{}, got.files);
  // Without --strict the same disk is extracted as always.
  EXPECT_EQ(0, RunFresh({damaged}).run.exitStatus);
}

// Warnings come after the run, one line each, and change nothing else.
TEST_F(CommandLineTest, WarningsAfterTheRun) {
  Image image = MarkedDisk("DAMAGED");
  image.tracks[79].sectors.erase(image.tracks[79].sectors.begin() + 13);  // R 14
  std::string damaged = Store("damaged.d88", Build(image));
  Outcome quiet = RunFresh({"-q", damaged});
  EXPECT_EQ(0, quiet.run.exitStatus);
  EXPECT_EQ("", quiet.run.err);
  Outcome warned = RunFresh({damaged});
  EXPECT_EQ(quiet.run.out, warned.run.out);
  EXPECT_EQ(quiet.files, warned.files);
  EXPECT_EQ(0, warned.run.exitStatus);
  // The load stops at R 14 of track index 79: R 14-16 are not read.
  // They lie in the loaded disk, zero where nothing is read.
  EXPECT_EQ(
      "zelvorin: warning: 3 of 1308 sectors not read (missing or short): the files hold "
      "zero bytes there; zelvorin-info " +
          damaged + " tells which\n",
      warned.run.err);

  // A fixed extract that is not read whole counts too: the load of track
  // index 77 stops at R 3 (14 sectors), and VOICE.BIN's last sector is
  // short. Standard input is named as a run of zelvorin-info takes it.
  Image voice = MarkedDisk("VOICE");
  At(voice, 77, 3).data.resize(255);  // VOICE.BIN's last sector, short
  RunOptions pipe;
  pipe.stdinFromPipe = true;
  Bytes bytes = Build(voice);
  pipe.stdinData.assign(bytes.begin(), bytes.end());
  // The short sector's 255 bytes are in VOICE.BIN.
  EXPECT_EQ(
      "zelvorin: warning: 15 of 1308 sectors not read (missing or short): the files hold "
      "stale bytes there; zelvorin-info - tells which\n",
      RunFresh({"-"}, pipe).run.err);
}

// Where sectors are not read the warning says what the files hold there:
// bytes of the read before (stale) unless every one of them is zero.
TEST_F(CommandLineTest, WarningsSayWhatTheFilesHold) {
  Image image = MarkedDisk("STALE");
  At(image, 76, 4).r = 49;  // DRIVER1.BIN reads nothing: it holds VOICE.BIN's bytes
  std::string path = Store("stale.d88", Build(image));
  EXPECT_EQ(
      "zelvorin: warning: 25 of 1308 sectors not read (missing or short): the files hold "
      "stale bytes there; zelvorin-info " +
          path + " tells which\n",
      RunFresh({path}).run.err);
  // The same sector of zero bytes: nothing else is left there.
  Image zero = StandardDisk("ZERO");
  for (Track& track : zero.tracks) {
    for (Sector& sector : track.sectors) std::fill(sector.data.begin(), sector.data.end(), 0);
  }
  At(zero, 76, 4).r = 49;
  path = Store("zero.d88", Build(zero));
  EXPECT_EQ(
      "zelvorin: warning: 25 of 1308 sectors not read (missing or short): the files hold "
      "zero bytes there; zelvorin-info " +
          path + " tells which\n",
      RunFresh({path}).run.err);
}

// The command the warning names checks what the run read and can be
// pasted into the shell: the path quoted as the shell needs it, the image
// if it is not 0, and -- before a path that starts with '-'.
TEST_F(CommandLineTest, TheWarningsCommandCanBePasted) {
  Image damaged = MarkedDisk("DAMAGED");
  damaged.tracks[79].sectors.pop_back();
  const std::string warning =
      "zelvorin: warning: 1 of 1308 sectors not read (missing or short): the files hold zero "
      "bytes there; ";
  ScratchDir dir;
  WriteFile(dir / "my disk's.d88", Build(damaged));
  WriteFile(dir / "-x.d88", Build(damaged));
  WriteFile(dir / "chain.d88", Build({MarkedDisk("WHOLE"), damaged}));
  struct Case {
    std::vector<std::string> args;
    std::string command, windowsCommand;
  } cases[] = {
      {{"my disk's.d88"}, "zelvorin-info 'my disk'\\''s.d88'", "zelvorin-info \"my disk's.d88\""},
      {{"-x.d88"}, "zelvorin-info -- -x.d88", "zelvorin-info -- -x.d88"},
      {{"-i", "1", "chain.d88"}, "zelvorin-info -i 1 chain.d88", "zelvorin-info -i 1 chain.d88"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.command);
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, t.args);
    EXPECT_EQ(0, run.exitStatus);
    const std::string command = OnWindows() ? t.windowsCommand : t.command;
    EXPECT_EQ(warning + command + " tells which\n", run.err);
    if (OnWindows()) continue;
    // Pasted into sh, it names the sector.
    RunResult pasted = RunProgram(dir.path(), "/bin/sh",
                                  {"-c", std::string(ZELVORIN_INFO_PATH) +
                                             command.substr(std::string("zelvorin-info").size())});
    EXPECT_EQ(2, pasted.exitStatus) << pasted.err;
    EXPECT_NE(std::string::npos, pasted.out.find("\n    track 79 R 16 (missing)\n")) << pasted.out;
  }
}

// Record files numbered at or past this run's count are another disk's.
TEST_F(CommandLineTest, WarnsOfRecordFilesOfAnotherDisk) {
  Outcome want = Reference();  // one record: ZD000
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::string err;
  } cases[] = {
      {"none beyond", {"ZD000", "ZD0001", "ZD01", "ZD001x", "zd001", "ZV005"}, ""},
      {"one", {"ZD001"},
       "zelvorin: warning: the current directory holds ZD001 (1 file) beyond this run's 1 "
       "record: not of this disk; nothing was deleted\n"},
      {"a range with a gap", {"ZD002", "ZD1000", "ZD009"},
       "zelvorin: warning: the current directory holds ZD002-ZD1000 (3 files) beyond this "
       "run's 1 record: not of this disk; nothing was deleted\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir dir;
    Files before;
    for (const std::string& name : t.names) {
      WriteFile(dir / name, {'o'});
      before[name] = "o";
    }
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(want.run.out, run.out);
    EXPECT_EQ(t.err, run.err);
    Files files = want.files;
    for (const auto& [name, bytes] : before) files.insert({name, bytes});  // kept
    EXPECT_EQ(files, dir.Files());
    EXPECT_EQ("", RunProgram(dir.path(), ZELVORIN_PATH, {"--quiet", inputs_ / "disk.d88"}).err);
  }
  // A run of no records: every record file is another disk's, ZD000 too.
  Image empty = StandardDisk("NO RECORDS");
  std::string noRecords = Store("none.d88", Build(empty));
  ScratchDir none;
  WriteFile(none / "ZD000", {'o'});
  WriteFile(none / "ZD007", {'o'});
  EXPECT_EQ("zelvorin: warning: the current directory holds ZD000-ZD007 (2 files) beyond this "
            "run's 0 records: not of this disk; nothing was deleted\n",
            RunProgram(none.path(), ZELVORIN_PATH, {noRecords}).err);
  // With -d the directory is named as given.
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "out"));
  WriteFile(dir / "out/ZD001", {'o'});
  EXPECT_EQ("zelvorin: warning: out holds ZD001 (1 file) beyond this run's 1 record: not of "
            "this disk; nothing was deleted\n",
            RunProgram(dir.path(), ZELVORIN_PATH, {"-d", "out", inputs_ / "disk.d88"}).err);
  // With its trailing separator too.
  EXPECT_EQ("zelvorin: warning: out/ holds ZD001 (1 file) beyond this run's 1 record: not of "
            "this disk; nothing was deleted\n",
            RunProgram(dir.path(), ZELVORIN_PATH, {"-d", "out/", inputs_ / "disk.d88"}).err);
  // Two records: ZD001 is this disk's, ZD002 is not.
  Image two = MarkedDisk("TWO");
  PutRecord(two, 3 * 4096, 6);
  std::string twoRecords = Store("two.d88", Build(two));
  ScratchDir twoDir;
  WriteFile(twoDir / "ZD001", {'o'});
  WriteFile(twoDir / "ZD002", {'o'});
  EXPECT_EQ("zelvorin: warning: the current directory holds ZD002 (1 file) beyond this run's 2 "
            "records: not of this disk; nothing was deleted\n",
            RunProgram(twoDir.path(), ZELVORIN_PATH, {twoRecords}).err);
}

// A directory whose names cannot be read may hold another disk's record
// files: the run says it could not look, names the directory as the
// warning of such files does, and changes nothing else. The listing's own
// opening fails: of the current directory, of the handle of -d's.
TEST_F(CommandLineTest, WarnsOfADirectoryItCannotList) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  Outcome want = Reference();
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string call, opening;  // the system call and what its line in a trace holds
    std::string err;
  } cases[] = {
      {"the current directory", {}, "openat", "openat(AT_FDCWD, \".\", ",
       "zelvorin: warning: cannot list the current directory: Too many open files\n"},
      {"-d out", {"-d", "out"}, "fcntl", "F_DUPFD_CLOEXEC",
       "zelvorin: warning: cannot list out: Too many open files\n"},
      // A listing cut short is not its end.
      {"a read of the listing", {"-d", "out"}, "getdents64", "getdents64(",
       "zelvorin: warning: cannot list out: Too many open files\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<std::string> args = t.options;
    args.push_back(inputs_ / "disk.d88");
    RunOptions options;
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    // The last opening of the directory is the warning's listing.
    std::string calls = TraceCalls("trace=" + t.call, args, options);
    int which = 0, last = 0;
    for (size_t line = 0; line < calls.size(); line = calls.find('\n', line) + 1) {
      if (calls.compare(line, t.call.size() + 1, t.call + "(") != 0) continue;
      ++which;
      size_t end = calls.find('\n', line);
      if (calls.substr(line, end - line).find(t.opening) != std::string::npos) last = which;
      if (end == std::string::npos) break;
    }
    ASSERT_GT(last, 0) << calls;
    ScratchDir dir;
    std::vector<std::string> straced = {"-qq", "-o", "/dev/null", "-e",
                                        "inject=" + t.call + ":error=EMFILE:when=" +
                                            std::to_string(last),
                                        ZELVORIN_PATH};
    straced.insert(straced.end(), args.begin(), args.end());
    RunResult run = RunProgram(dir.path(), "/usr/bin/strace", straced, options);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(want.run.out, run.out);
    EXPECT_EQ(t.err, run.err);
    EXPECT_EQ(want.files, t.options.empty() ? dir.Files() : ScratchDir::Contents(dir / "out"));
  }
}

// As a user, a directory that may be written but not read: the files are
// written, and the run says it cannot look for another disk's.
TEST_F(CommandLineTest, WarnsOfADirectoryItMayNotRead) {
  if (OnWindows()) GTEST_SKIP() << "POSIX permissions";
  Outcome want = Reference();
  ScratchDir dir;
  ASSERT_TRUE(SetMode(inputs_.path(), 0755) && SetMode(inputs_ / "disk.d88", 0644));
  RunOptions user;
  user.unprivileged = true;
  if (RunProgram(dir.path(), ZELVORIN_PATH, {"--version"}, user).exitStatus != 0)
    GTEST_SKIP() << "the build is out of an unprivileged user's reach";
  ASSERT_TRUE(SetMode(dir.path(), 0333));
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"}, user);
  ASSERT_TRUE(SetMode(dir.path(), 0755));
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(want.run.out, run.out);
  EXPECT_EQ("zelvorin: warning: cannot list the current directory: Permission denied\n", run.err);
  EXPECT_EQ(want.files, dir.Files());
}

// A listing prints exactly a run's lines and writes nothing.
TEST_F(CommandLineTest, ListingWritesNothing) {
  Outcome want = Reference();
  for (std::vector<std::string> args : {std::vector<std::string>{"-t"}, {"--list", "-d", "out"},
                                        {"--strict", "-t", "-d", "a/b"}}) {
    SCOPED_TRACE(args[0]);
    args.push_back(inputs_ / "disk.d88");
    Outcome got = RunFresh(args);
    EXPECT_EQ(0, got.run.exitStatus);
    EXPECT_EQ(want.run.out, got.run.out);
    EXPECT_EQ("", got.run.err);
    EXPECT_EQ(Files{}, got.files);
  }
  // It still checks with --strict, and warns of what a run would leave.
  Image image = MarkedDisk("DAMAGED");
  At(image, 76, 4).r = 49;
  std::string damaged = Store("damaged.d88", Build(image));
  Outcome strict = RunFresh({"--strict", damaged});
  Outcome listed = RunFresh({"-t", "--strict", damaged});
  EXPECT_EQ(2, listed.run.exitStatus);
  EXPECT_EQ(strict.run.err, listed.run.err);
  ScratchDir dir;
  WriteFile(dir / "ZD001", {'o'});
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"-t", inputs_ / "disk.d88"});
  EXPECT_EQ(want.run.out, run.out);
  EXPECT_EQ("zelvorin: warning: the current directory holds ZD001 (1 file) beyond this run's 1 "
            "record: not of this disk; nothing was deleted\n",
            run.err);
  EXPECT_EQ((Files{{"ZD001", "o"}}), dir.Files());
}

// A listing fails where a run could not make its directory, with the
// run's message and status, and writes nothing: a regular file as DIR, a
// file in the way, an empty name, a parent the user may not write in.
TEST_F(CommandLineTest, AListingJudgesTheDirectoryAsARunWould) {
  struct Case {
    const char* what;
    std::string directory;
    std::string err;  // POSIX's
    bool asUser;
  } cases[] = {
      {"a regular file", "blocker", "zelvorin: cannot create directory blocker: Not a directory\n",
       false},
      {"a file in the way", "blocker/sub",
       "zelvorin: cannot create directory blocker/sub: Not a directory\n", false},
      {"an empty name", "", "zelvorin: cannot create directory : No such file or directory\n",
       false},
      {"a parent the user may not write in", "ro/a/b",
       "zelvorin: cannot create directory ro/a/b: Permission denied\n", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    if (t.asUser && OnWindows()) continue;
    RunOptions options;
    options.unprivileged = t.asUser;
    ScratchDir dir;
    WriteFile(dir / "blocker", {'x'});
    ASSERT_TRUE(MakeDirectory(dir / "ro"));
    if (t.asUser) {
      // The current directory may be written in: the level at fault is ro.
      ASSERT_TRUE(SetMode(dir.path(), 0777) && SetMode(dir / "ro", 0555) &&
                  SetMode(inputs_.path(), 0755) && SetMode(inputs_ / "disk.d88", 0644));
    }
    if (t.asUser && RunProgram(dir.path(), ZELVORIN_PATH, {"--version"}, options).exitStatus != 0)
      continue;  // the build is out of an unprivileged user's reach
    const Files before = dir.Files();
    RunResult run =
        RunProgram(dir.path(), ZELVORIN_PATH, {"-d", t.directory, inputs_ / "disk.d88"}, options);
    RunResult listed = RunProgram(dir.path(), ZELVORIN_PATH,
                                  {"-t", "-d", t.directory, inputs_ / "disk.d88"}, options);
    EXPECT_EQ(1, listed.exitStatus);
    EXPECT_EQ("", listed.out);
    if (!OnWindows()) {
      EXPECT_EQ(t.err, listed.err);
    }
    EXPECT_EQ(run.exitStatus, listed.exitStatus);
    EXPECT_EQ(run.out, listed.out);
    EXPECT_EQ(run.err, listed.err);
    EXPECT_EQ(before, dir.Files());
    EXPECT_TRUE(ListDirectory(dir / "ro").empty());
  }
  // Where a run could make it, the listing makes nothing: missing levels
  // under the current directory, under one that is there, and one that is
  // there already.
  Outcome want = Reference();
  for (const char* directory : {"new/sub", "out/new/sub/", "out"}) {
    SCOPED_TRACE(directory);
    ScratchDir dir;
    ASSERT_TRUE(MakeDirectory(dir / "out"));
    RunResult listed =
        RunProgram(dir.path(), ZELVORIN_PATH, {"-t", "-d", directory, inputs_ / "disk.d88"});
    EXPECT_EQ(0, listed.exitStatus);
    EXPECT_EQ(want.run.out, listed.out);
    EXPECT_EQ("", listed.err);
    EXPECT_EQ(1u, ListDirectory(dir.path()).size());  // out alone: no directory made
    EXPECT_TRUE(ListDirectory(dir / "out").empty());
  }
  // The longest name a run takes, and one byte more.
  if (OnWindows()) return;  // its paths are limited otherwise
  std::string longest;
  while (longest.size() < 4094) longest += std::string(200, 'd') + "/";
  longest.resize(4094);
  ScratchDir dir;
  RunResult listed =
      RunProgram(dir.path(), ZELVORIN_PATH, {"-t", "-d", longest, inputs_ / "disk.d88"});
  EXPECT_EQ(0, listed.exitStatus);
  EXPECT_EQ("", listed.err);
  listed = RunProgram(dir.path(), ZELVORIN_PATH, {"-t", "-d", longest + "d", inputs_ / "disk.d88"});
  EXPECT_EQ(1, listed.exitStatus);
  EXPECT_EQ("zelvorin: cannot create directory " + longest + "d: File name too long\n", listed.err);
  EXPECT_EQ(1, RunProgram(dir.path(), ZELVORIN_PATH, {"-d", longest + "d", inputs_ / "disk.d88"})
                   .exitStatus);
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

// A sector recorded with a read error: --strict writes nothing, a plain
// run warns; in the load and in a fixed extract alike.
TEST_F(CommandLineTest, ReadErrorsRecordedInTheImage) {
  struct Case {
    const char* what;
    int track, r;
    int counted;  // the run reads DRIVER2.BIN's sector twice: load and extract
  } cases[] = {{"in the load", 10, 5, 1},
               {"at a track's first sector, after a whole track", 11, 1, 1},
               {"in a fixed extract", 77, 13, 2}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = MarkedDisk("CRC");
    At(image, t.track, t.r).status = 0xB0;
    std::string path = Store("crc.d88", Build(image));
    Outcome strict = RunFresh({"--strict", path});
    EXPECT_EQ(2, strict.run.exitStatus);
    EXPECT_EQ(Files{}, strict.files);
    EXPECT_EQ("zelvorin: sectors that the run reads are missing, short or recorded with a read "
              "error; nothing written\n",
              strict.run.err.substr(strict.run.err.rfind("zelvorin:")));
    Outcome plain = RunFresh({path});
    EXPECT_EQ(0, plain.run.exitStatus);
    EXPECT_EQ("zelvorin: warning: " + std::to_string(t.counted) +
                  " of 1308 sectors recorded with a read error: the files hold suspect bytes "
                  "there; zelvorin-info " +
                  path + " tells which\n",
              plain.run.err);
  }
  // Both kinds at once.
  Image image = MarkedDisk("BOTH");
  At(image, 10, 5).status = 0xB0;
  image.tracks[20].sectors.pop_back();
  std::string path = Store("both.d88", Build(image));
  EXPECT_EQ(
      "zelvorin: warning: 1 of 1308 sectors not read (missing or short), 1 recorded with a "
      "read error: the files hold zero or suspect bytes there; zelvorin-info " +
          path + " tells which\n",
      RunFresh({path}).run.err);
}

// A run killed mid-write leaves its temporary; a later run removes those
// of its own names that no writer holds and that have been quiet for a
// minute, whatever process ID they carry, and nothing else.
TEST_F(CommandLineTest, RemovesTemporariesOfEndedRuns) {
  Outcome want = Reference();
  const std::string dead = std::to_string(DeadProcessId());
  const std::string alive = std::to_string(ThisProcessId());
  const std::vector<std::string> removed = {".ZD000.zelvorin-" + dead + "-0",
                                            ".VOICE.BIN.zelvorin-" + dead + "-17",
                                            ".ZV004.zelvorin-" + dead + "-0",
                                            // a running process's ID, no lock
                                            ".ZV000.zelvorin-" + alive + "-0"};
  const std::vector<std::string> kept = {
      ".NOTES.zelvorin-" + dead + "-0",    // not a name zelvorin writes
      ".ZV005.zelvorin-" + dead + "-0",    // nor this one
      ".ZD000.zelvorin-" + dead,           // not a temporary's name
      ".ZD000.zelvorin-" + dead + "-0x",
      "ZD000.zelvorin-" + dead + "-0",
  };
  // Changed just now: its writer may not have its lock yet.
  const std::string fresh = ".ZV001.zelvorin-" + dead + "-0";
  for (const char* listing : {"-t", ""}) {
    SCOPED_TRACE(listing);
    ScratchDir dir;
    Files before;
    for (const std::string& name : removed) WriteFile(dir / name, {'p'});
    for (const std::string& name : kept) {
      WriteFile(dir / name, {'k'});
      before[name] = "k";
    }
    for (const std::string& name : removed) ASSERT_TRUE(SetModifiedSecondsAgo(dir / name, 3600));
    for (const std::string& name : kept) ASSERT_TRUE(SetModifiedSecondsAgo(dir / name, 3600));
    WriteFile(dir / fresh, {'f'});
    before[fresh] = "f";
    std::vector<std::string> args = {inputs_ / "disk.d88"};
    if (*listing != '\0') args.insert(args.begin(), listing);
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, args);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(want.run.out, run.out);
    Files files = dir.Files();
    if (*listing != '\0') {  // a listing writes, and removes, nothing
      for (const std::string& name : removed) before[name] = "p";
    } else {
      before.insert(want.files.begin(), want.files.end());
    }
    EXPECT_EQ(before, files);
  }
}

// Existing names are replaced by regular files, never written through.
TEST_F(CommandLineTest, ReplacesWhatIsInTheWay) {
  Outcome want = Reference();
  WriteFile(inputs_ / "target", {'t'});
  // Windows has no FIFOs, and its links need privileges a user lacks.
  if (!OnWindows()) {
    ASSERT_TRUE(MakeSymlink(inputs_ / "target", dir_ / "ZD000"));
    ASSERT_TRUE(MakeFifo(dir_ / "VOICE.BIN"));
  }
  WriteFile(dir_ / "DRIVER1.BIN", {'r'});
  ASSERT_TRUE(MakeReadOnly(dir_ / "DRIVER1.BIN"));
  WriteFile(dir_ / "ZV000", {'o', 'l', 'd'});
  ASSERT_TRUE(MakeHardLink(dir_ / "ZV000", dir_ / "old-ZV000"));

  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(want.run.out, run.out);
  Files files = dir_.Files();
  EXPECT_EQ("old", files["old-ZV000"]);
  files.erase("old-ZV000");
  EXPECT_EQ(want.files, files);  // ZD000 and VOICE.BIN are regular files now
  EXPECT_EQ("t", ScratchDir::Contents(inputs_.path())["target"]);
}

// A write that fails part-way keeps the old file and leaves no other.
TEST_F(CommandLineTest, WriteFailureKeepsTheOldFile) {
  if (OnWindows()) GTEST_SKIP() << "no file-size limit on Windows";
  Outcome want = Reference();
  WriteFile(dir_ / "DRIVER1.BIN", {'o', 'l', 'd'});
  RunOptions limited;
  limited.fileSizeLimit = 2000;  // VOICE.BIN fits, DRIVER1.BIN's 3,072 bytes do not
  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"}, limited);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(want.run.out, run.out);
  EXPECT_EQ("zelvorin: cannot write DRIVER1.BIN: File too large\n", run.err);
  Files wantFiles = want.files;
  wantFiles["DRIVER1.BIN"] = "old";
  EXPECT_EQ(wantFiles, dir_.Files());
}

TEST_F(CommandLineTest, AReaderThatGoesAwayDoesNotStopTheRun) {
  Outcome want = Reference();
  RunOptions closed;
  closed.stdoutToClosedPipe = true;
  Outcome got = RunFresh({inputs_ / "disk.d88"}, closed);
  EXPECT_EQ(1, got.run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write standard output: Broken pipe\n", got.run.err);
  EXPECT_EQ(want.files, got.files);
}

// Every read (and every seek) of the container made to fail in turn: the
// run stops with the reason and writes nothing, and prints no line, for
// every read comes before the first write; the long sector on track index
// 78 makes the fixed extracts read the file again, so the failures fall in
// the load and in the extracts' reads alike.
TEST_F(CommandLineTest, ReadErrorsAreErrors) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  // A long sector on track index 78 moves the reader's window away from
  // tracks 75-77, so that the fixed extracts read the file again.
  Image image = MarkedDisk("ERRORS");
  image.tracks[78].sectors.push_back(MakeSector(39, 0, 99, 1, 65000, 0));
  PutRecord(image, 79 * 4096, 6);  // ZD001, in the last track the load reads
  std::string path = Store("errors.d88", Build(image));
  Outcome want = Reference("errors.d88");

  for (const char* call : {"read", "lseek"}) {
    int failures = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(n));
      ASSERT_LT(n, 60);
      std::string inject = std::string("inject=") + call + ":error=EIO:when=" + std::to_string(n);
      ScratchDir dir;
      RunOptions traced;
      // LeakSanitizer cannot work under ptrace; the other checks can.
      traced.environment = {{"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"}};
      RunResult run = RunProgram(dir.path(), "/usr/bin/strace",
                                 {"-qq", "-o", "/dev/null", "-P", path, "-e",
                                  std::string("trace=") + call, "-e", inject, ZELVORIN_PATH, path},
                                 traced);
      Files files = dir.Files();
      if (run.exitStatus == 0) {  // past the last call: nothing failed
        ExpectSameOutcome(want, {run, files});
        break;
      }
      EXPECT_EQ(1, run.exitStatus);
      const std::string tail = "zelvorin: cannot read " + path + ": Input/output error\n";
      bool inOpen = run.err.find("cannot open") != std::string::npos;
      if (!inOpen) {
        EXPECT_EQ(tail, run.err);
      }
      EXPECT_EQ(Files{}, files);
      EXPECT_EQ("", run.out);
      ++failures;
    }
    // The open's calls, the load's and the fixed extracts': about ten of
    // each with a window of 64 KiB over this container.
    EXPECT_GE(failures, 8);
  }
}

// A container that ends early while a run reads it (a download still
// being written, a file replaced): each read in turn finds the end of the
// file. --strict then writes nothing, or exactly the good run's files:
// it judges the very bytes it writes, never a read made before.
TEST_F(CommandLineTest, StrictJudgesTheBytesItWrites) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  Image image = MarkedDisk("SHRINKS");
  image.tracks[78].sectors.push_back(MakeSector(39, 0, 99, 1, 65000, 0));
  std::string path = Store("shrinks.d88", Build(image));
  Outcome want = RunFresh({"--strict", path});
  ASSERT_EQ(0, want.run.exitStatus);
  // How many reads of the container a run makes.
  std::string calls = TraceCalls("trace=read", {"-t", path}, {}, path);
  int reads = 0;
  for (size_t at = calls.find("read("); at != std::string::npos; at = calls.find("read(", at + 1))
    ++reads;
  ASSERT_GE(reads, 8);
  int refused = 0;
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE(n);
    ScratchDir dir;
    RunOptions traced;
    traced.environment = {{"ASAN_OPTIONS", "halt_on_error=1:detect_leaks=0"}};
    RunResult run = RunProgram(
        dir.path(), "/usr/bin/strace",
        {"-qq", "-o", "/dev/null", "-P", path, "-e", "trace=read", "-e",
         "inject=read:retval=0:when=" + std::to_string(n), ZELVORIN_PATH, "--strict", path},
        traced);
    Files files = dir.Files();
    if (run.exitStatus == 0) {
      ExpectSameOutcome(want, {run, files});  // the read was at the end anyway
      continue;
    }
    EXPECT_EQ(2, run.exitStatus);
    EXPECT_EQ(Files{}, files);
    ++refused;
  }
  EXPECT_GE(refused, reads / 2);
}

// An interrupt that arrives while a file is written, in the current
// directory and under -d: the process ends by that signal, and no
// temporary is left. strace holds the first write of a file's data, so the
// signal finds its temporary there.
TEST_F(CommandLineTest, InterruptedMidWrite) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "POSIX signals, strace";
  for (const char* name : {"INT", "TERM", "HUP", "QUIT"}) {
    for (const char* directory : {"", "out"}) {
      SCOPED_TRACE(std::string(name) + " " + directory);
      ScratchDir dir;
      std::string where = *directory ? dir / directory : dir.path();
      std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                       "inject=write:delay_enter=500000:when=1", ZELVORIN_PATH};
      if (*directory) args.insert(args.end(), {"-d", directory});
      args.push_back(inputs_ / "disk.d88");
      int number = 0;
      bool sawTemporary = false;
      RunOptions options;
      options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
      options.whileRunning = [&](long) {
        // The temporary's name carries the writer's process ID.
        for (int i = 0; i < 2000 && !sawTemporary; ++i) {
          for (const DirectoryEntry& entry : ListDirectory(where)) {
            size_t at = entry.name.find(".zelvorin-");
            if (entry.name[0] != '.' || at == std::string::npos) continue;
            long pid = std::atol(entry.name.c_str() + at + 10);
            sawTemporary = SendSignal(pid, name, &number);
          }
          if (!sawTemporary) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      };
      RunResult run = RunProgram(dir.path(), "/usr/bin/strace", args, options);
      ASSERT_TRUE(sawTemporary);
      EXPECT_EQ(number, run.signal);  // strace ends as its tracee did
      EXPECT_EQ(0u, ListDirectory(where).size());  // no temporary, no file
    }
  }
}

// New files get 0666 and new directories 0777, less the umask.
TEST_F(CommandLineTest, ModesUnderAUmask) {
  if (OnWindows()) GTEST_SKIP() << "POSIX modes";
  for (int mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    ScratchDir dir;
    RunOptions options;
    options.umask = mask;
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"-d", "a/b", inputs_ / "disk.d88"}, options);
    ASSERT_EQ(0, run.exitStatus);
    EXPECT_EQ(0777 & ~mask, ModeOf(dir / "a"));
    EXPECT_EQ(0777 & ~mask, ModeOf(dir / "a/b"));
    EXPECT_EQ(0666 & ~mask, ModeOf(dir / "a/b/ZD000"));
    EXPECT_EQ(0666 & ~mask, ModeOf(dir / "a/b/ZV004"));
  }
}

// Standard output that fails once, then works again: the run says so with
// that failure's reason and ends with status 1; every file is written.
TEST_F(CommandLineTest, StandardOutputThatFailsOnce) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  Image image = MarkedDisk("MANY");
  for (int slot = 0; slot < 1280; ++slot) PutRecord(image, slot * 256, 6);
  std::string path = Store("many.d88", Build(image));
  Outcome want = RunFresh({path});
  ScratchDir dir;
  RunOptions options;
  options.stdoutPath = inputs_ / "out.txt";
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  RunResult run = RunProgram(dir.path(), "/usr/bin/strace",
                             {"-qq", "-o", "/dev/null", "-P", options.stdoutPath, "-e",
                              "trace=write", "-e", "inject=write:error=EIO:when=1",
                              ZELVORIN_PATH, path},
                             options);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("zelvorin: cannot write standard output: Input/output error\n", run.err);
  EXPECT_EQ(want.files, dir.Files());
  std::string out = Text(ReadFile(options.stdoutPath));
  EXPECT_LT(out.size(), want.run.out.size());  // the first buffer is lost
  EXPECT_EQ(want.run.out.substr(want.run.out.size() - 20), out.substr(out.size() - 20));
}

// Both streams into one file: each message after the lines printed before
// it, as on a terminal.
TEST_F(CommandLineTest, BothStreamsInOneFile) {
  ASSERT_TRUE(MakeDirectory(dir_ / "ZV002"));
  RunOptions merged;
  merged.stderrToStdout = true;
  RunResult run = RunProgram(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"}, merged);
  EXPECT_EQ(1, run.exitStatus);
  const std::string lines = Reference().run.out;
  const size_t cut = lines.find("ZV003");
  EXPECT_EQ(lines.substr(0, cut) + "zelvorin: cannot write ZV002: Is a directory\n" +
                lines.substr(cut),
            run.out);
}

// The temporary directory at its edges: empty means /tmp, and one too long
// for a path is named with its reason.
TEST_F(CommandLineTest, TemporaryDirectoryEdges) {
  if (OnWindows()) GTEST_SKIP() << "TMPDIR is POSIX's";
  RunOptions pipe = Piped();
  pipe.environment = {{"TMPDIR", ""}};
  ExpectSameOutcome(Reference(), RunFresh({"-"}, pipe));
  // As a user, for whom only /tmp, not the root, is writable.
  RunOptions user = pipe;
  user.unprivileged = true;
  ScratchDir open;
  ASSERT_TRUE(SetMode(open.path(), 0777));
  if (RunProgram(open.path(), ZELVORIN_PATH, {"--version"}, user).exitStatus == 0) {
    RunResult run = RunProgram(open.path(), ZELVORIN_PATH, {"-"}, user);
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(Reference().run.out, run.out);
  }
  const std::string tooLong = "/" + std::string(5000, 'd');
  pipe.environment = {{"TMPDIR", tooLong}};
  Outcome got = RunFresh({"-"}, pipe);
  EXPECT_EQ(1, got.run.exitStatus);
  EXPECT_EQ(std::string(kOpenFailure) + "zelvorin: cannot copy standard input to a temporary file in " +
                tooLong + ": File name too long\n",
            got.run.err);
  EXPECT_EQ(Files{}, got.files);
}

// Faults that persist or pile up: a read that keeps failing is reported
// once; of two failures, the first one's reason is the one reported; in
// zelvorin-info and under --strict alike. Nothing is printed or written.
TEST_F(CommandLineTest, FaultsThatPersistOrPileUp) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  const std::string path = inputs_ / "disk.d88";
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> injections;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"a read that keeps failing", ZELVORIN_PATH, {"inject=read:error=EIO:when=3+"}, {path},
       "zelvorin: cannot read " + path + ": Input/output error\n"},
      {"two failures, the first one's reason", ZELVORIN_PATH,
       {"inject=read:error=EIO:when=4", "inject=lseek:error=ENXIO:when=6+"}, {path},
       "zelvorin: cannot read " + path + ": Input/output error\n"},
      {"under --strict", ZELVORIN_PATH, {"inject=read:error=EIO:when=3+"}, {"--strict", path},
       "zelvorin: cannot read " + path + ": Input/output error\n"},
      {"in zelvorin-info", ZELVORIN_INFO_PATH, {"inject=read:error=EIO:when=3+"}, {path},
       "zelvorin-info: cannot read " + path + ": Input/output error\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-P", path, "-e", "trace=read,lseek"};
    for (const std::string& injection : t.injections) args.insert(args.end(), {"-e", injection});
    args.push_back(t.program);
    args.insert(args.end(), t.args.begin(), t.args.end());
    ScratchDir dir;
    RunOptions options;
    options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
    RunResult run = RunProgram(dir.path(), "/usr/bin/strace", args, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(t.err, run.err);
    if (t.program == ZELVORIN_PATH) {
      EXPECT_EQ("", run.out);
    }
    EXPECT_EQ(Files{}, dir.Files());
  }
}

// A pipe as the input, failing: a read of it (the input's fault) and a
// write of its copy (the temporary directory's).
TEST_F(CommandLineTest, FailuresOfAPipeAsInput) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  ScratchDir tmp;
  RunOptions pipe = Piped();
  pipe.environment = {{"TMPDIR", tmp.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  // Which read is the first of standard input: of the descriptor that
  // duplicates it.
  std::string calls = TraceCalls("trace=read,fcntl", {"-t", "-"}, pipe);
  size_t dup = calls.find("fcntl(0, F_DUPFD_CLOEXEC, 0)");
  ASSERT_NE(std::string::npos, dup);
  size_t result = calls.find("= ", dup);
  std::string input = "read(" + std::to_string(std::atoi(calls.c_str() + result + 2)) + ",";
  int which = 0;
  bool found = false;
  for (size_t line = 0; line < calls.size() && !found; line = calls.find('\n', line) + 1) {
    if (calls.compare(line, 5, "read(") != 0) continue;
    ++which;
    found = line > dup && calls.compare(line, input.size(), input) == 0;
    if (calls.find('\n', line) == std::string::npos) break;
  }
  ASSERT_TRUE(found);
  struct Case {
    std::string injection;
    std::string err;
  } cases[] = {
      {"inject=read:error=EIO:when=" + std::to_string(which),
       "zelvorin: cannot open standard input: Input/output error\n"},
      {"inject=write:error=ENOSPC:when=1",
       "zelvorin: cannot copy standard input to a temporary file in " + tmp.path() +
           ": No space left on device\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.injection);
    ScratchDir dir;
    RunResult run = RunProgram(dir.path(), "/usr/bin/strace",
                               {"-qq", "-o", "/dev/null", "-e", t.injection, ZELVORIN_PATH, "-"},
                               pipe);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(std::string(kOpenFailure) + t.err, run.err);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(Files{}, dir.Files());
  }
  EXPECT_EQ(Files{}, tmp.Files());

  // The directory the message names is the one the copy was made in: an
  // empty TMPDIR or none is /tmp.
  struct Where {
    const char* what;
    std::vector<std::string> environment;  // strace's options for it
    std::string named;
  } wheres[] = {
      {"TMPDIR set", {"-E", "TMPDIR=" + tmp.path()}, tmp.path()},
      {"TMPDIR empty", {"-E", "TMPDIR="}, "/tmp"},
      {"TMPDIR unset", {"-E", "TMPDIR"}, "/tmp"},
  };
  for (const Where& t : wheres) {
    SCOPED_TRACE(t.what);
    std::vector<std::string> args = {"-qq", "-o", "/dev/null"};
    args.insert(args.end(), t.environment.begin(), t.environment.end());
    args.insert(args.end(), {"-e", "inject=write:error=ENOSPC:when=1", ZELVORIN_PATH, "-"});
    ScratchDir dir;
    RunResult run = RunProgram(dir.path(), "/usr/bin/strace", args, pipe);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(std::string(kOpenFailure) + "zelvorin: cannot copy standard input to a temporary "
                  "file in " + t.named + ": No space left on device\n",
              run.err);
    EXPECT_EQ(Files{}, dir.Files());
  }
}

}  // namespace
