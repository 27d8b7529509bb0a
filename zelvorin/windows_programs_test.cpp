// The programs as a Windows user meets them beyond the console: outputs
// that another program holds open, paths taken as they are (\\?\ and
// \\.\), names of another spelling, what Explorer shows of a program, and
// a start in a window of its own (a double-click, disks dropped on it).
// Where POSIX has no such thing the test skips, or shows POSIX's answer.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/file_replacement.h"
#include "platform/platform.h"
#include "testsupport/d88_builder.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

// zelvorin-patch is left out of a build without zlib.
bool HavePatch() { return !ReadFile(ZELVORIN_PATCH_PATH).empty(); }

// Whether the system lacks the POSIX-semantics rename (Windows before 10,
// Wine), as a rename over a file held with its deletion shared shows.
bool LacksPosixRename() {
  ScratchDir dir;
  WriteFile(dir / "ZD000", {'o', 'l', 'd'});
  intptr_t hold = HoldOpen(dir / "ZD000", true);
  platform::Directory directory;
  bool opened = platform::OpenDirectory(dir.path().c_str(), &directory);
  FileReplacement out;
  bool replaced = opened && out.Begin(directory, "ZD000") &&
                  out.Write(reinterpret_cast<const unsigned char*>("new"), 3) && out.Commit();
  LetGo(hold);
  return !replaced;
}

class WindowsProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Image image = StandardDisk("A DISK");
    PutRecord(image, 0, 6);
    WriteFile(inputs_ / "disk.d88", Build(image));
    reference_ = RunProgram(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"});
    ASSERT_EQ(0, reference_.exitStatus);
    files_ = dir_.Files();
  }

  ScratchDir inputs_;
  ScratchDir dir_;
  RunResult reference_;  // the plain run in dir_
  Files files_;          // and the files it wrote
};

// An output that another program holds (a virus scanner, an editor) is
// tried again for about a second: one that is let go of within it is
// written, one held throughout is reported, and the rest of the run goes on.
// A holder that shares the file's deletion, as virus scanners open files,
// is one too: Windows 10 replaces the file at once, the classic rename
// (Wine's) tries again.
TEST_F(WindowsProgramsTest, AnOutputInUseIsTriedAgainThenReported) {
  if (!OnWindows()) GTEST_SKIP() << "POSIX has no sharing modes";
  struct Case {
    const char* what;
    bool shareDelete;
    int letGoAfterMs;  // -1: held to the end of the run
  } cases[] = {
      {"let go of within the second", false, 300},
      {"held throughout", false, -1},
      {"sharing its deletion, let go of within the second", true, 300},
      {"sharing its deletion, held throughout", true, -1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    if (t.shareDelete && t.letGoAfterMs < 0 && !LacksPosixRename())
      continue;  // replaced at once, as the case let go of shows
    ScratchDir dir;
    WriteFile(dir / "ZD000", {'o', 'l', 'd'});
    intptr_t hold = HoldOpen(dir / "ZD000", t.shareDelete);
    ASSERT_NE(-1, hold);
    std::thread letGo;
    if (t.letGoAfterMs >= 0) {
      letGo = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(t.letGoAfterMs));
        LetGo(hold);
      });
    }
    auto start = std::chrono::steady_clock::now();
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"});
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (letGo.joinable()) {
      letGo.join();
    } else {
      LetGo(hold);
    }
    EXPECT_EQ(reference_.out, run.out);
    Files want = files_;
    if (t.letGoAfterMs >= 0) {
      EXPECT_EQ(0, run.exitStatus);
      EXPECT_EQ("", run.err);
    } else {
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("zelvorin: cannot write ZD000: in use by another program\n", run.err);
      EXPECT_LE(0.9, seconds);  // it waited, but not for ever
      EXPECT_GT(10.0, seconds);
      want["ZD000"] = "old";
    }
    EXPECT_EQ(want, dir.Files());
  }
}

// Where the POSIX-semantics rename is lacking (its Windows error injected
// as such a system gives it), the classic rename replaces the file, trying
// again while a holder that shares the file's deletion keeps it; any other
// error of the POSIX rename is the rename's failure, at once.
TEST(WindowsRenameTest, FallsBackOnTheClassicRenameWhereThePosixOneIsLacking) {
  if (!OnWindows()) GTEST_SKIP() << "POSIX has one rename";
  enum : unsigned long {
    kInvalidFunction = 1,
    kWriteProtect = 19,
    kNotSupported = 50,
    kInvalidParameter = 87,
  };
  struct Case {
    const char* what;
    unsigned long error;
    int letGoAfterMs;  // -1: held throughout; -2: not held
    int wantErrno;     // 0: replaced
  } cases[] = {
      {"invalid parameter (Wine 8), not held", kInvalidParameter, -2, 0},
      {"not supported, let go of within the second", kNotSupported, 300, 0},
      {"not implemented, held throughout", kInvalidFunction, -1, EBUSY},
      {"write-protected: no classic rename", kWriteProtect, -2, EACCES},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir dir;
    WriteFile(dir / "ZD000", {'o', 'l', 'd'});
    intptr_t hold = t.letGoAfterMs == -2 ? -1 : HoldOpen(dir / "ZD000", true);
    ASSERT_TRUE(t.letGoAfterMs == -2 || hold != -1);
    std::thread letGo;
    if (t.letGoAfterMs >= 0) {
      letGo = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(t.letGoAfterMs));
        LetGo(hold);
      });
    }
    platform::Directory directory;
    ASSERT_TRUE(platform::OpenDirectory(dir.path().c_str(), &directory));
    FileReplacement out;
    ASSERT_TRUE(out.Begin(directory, "ZD000"));
    ASSERT_TRUE(out.Write(reinterpret_cast<const unsigned char*>("new"), 3));
    platform::InjectRenameError(t.error);
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    bool committed = out.Commit();
    int error = errno;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    platform::InjectRenameError(0);
    if (letGo.joinable()) {
      letGo.join();
    } else {
      LetGo(hold);
    }
    EXPECT_EQ(t.wantErrno == 0, committed);
    EXPECT_EQ(t.wantErrno, committed ? 0 : error);
    if (t.wantErrno == EBUSY) {
      EXPECT_LE(0.9, seconds);  // tried again for the second
    } else if (t.wantErrno == EACCES) {
      EXPECT_GT(0.5, seconds);  // and only while in use
    }
    EXPECT_EQ((Files{{"ZD000", committed ? "new" : "old"}}), dir.Files());
  }
}

// The other programs' outputs, held throughout, are reported alike.
TEST_F(WindowsProgramsTest, EveryProgramNamesAnOutputInUse) {
  if (!OnWindows()) GTEST_SKIP() << "POSIX has no sharing modes";
  WriteFile(dir_ / "ZV000", Bytes(24, 'e'));  // an edit to put back
  struct Case {
    const char* name;
    std::string program, output;
    std::vector<std::string> args;
  } cases[] = {
      {"zelvorin-pack",
       ZELVORIN_PACK_PATH,
       "packed.d88",
       {"-d", dir_.path(), "-o", inputs_ / "packed.d88", inputs_ / "disk.d88"}},
      {"zelvorin-patch",
       ZELVORIN_PATCH_PATH,
       "edit.zip",
       {"--create", "-d", dir_.path(), "-o", inputs_ / "edit.zip", inputs_ / "disk.d88"}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    if (t.program == ZELVORIN_PATCH_PATH && !HavePatch()) continue;
    WriteFile(inputs_ / t.output, {'o', 'l', 'd'});
    intptr_t hold = HoldOpen(inputs_ / t.output);
    ASSERT_NE(-1, hold);
    RunResult run = RunProgram(inputs_.path(), t.program, t.args);
    LetGo(hold);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(std::string(t.name) + ": cannot write " + inputs_ / t.output +
                  ": in use by another program\n",
              run.err);
    EXPECT_EQ("old", Text(ReadFile(inputs_ / t.output)));
  }
}

// A start as Explorer makes one, in a console of its own, watched once
// the program writes to standard output or has made watchAfter.
RunResult RunInWindow(const std::string& dir, const std::string& program,
                      const std::vector<std::string>& args, const std::string& watchAfter = "",
                      std::vector<std::pair<std::string, std::string>> environment = {}) {
  RunOptions options;
  options.consoleOfItsOwn = true;
  options.watchAfter = watchAfter;
  options.environment = std::move(environment);
  return RunProgram(dir, program, args, options);
}

const char kPrompt[] = "Press Enter to close this window.";

// A double-click: zelvorin says how it is used, the others show their
// help, and each waits for Enter.
TEST_F(WindowsProgramsTest, ADoubleClickSaysHowAndWaits) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  RunResult run = RunInWindow(dir_.path(), ZELVORIN_PATH, {});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      "Drag a disk image onto zelvorin.exe to extract it into a folder beside it; for the "
      "options, run zelvorin --help in a console\n",
      run.out);
  EXPECT_EQ(kPrompt, run.err);
  EXPECT_TRUE(run.waitedForEnter);
  EXPECT_EQ(files_, dir_.Files());  // nothing written where it was started

  run = RunInWindow(dir_.path(), ZELVORIN_INFO_PATH, {});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(0u, run.out.find("Usage: zelvorin-info "));
  EXPECT_TRUE(run.waitedForEnter);
}

// Disks dropped together: each into a folder of its own beside it, a line
// for each, a file that is no disk refused by name while the others go,
// a raw image named .2d read as raw, and one wait at the end.
TEST_F(WindowsProgramsTest, DisksDroppedTogether) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  ScratchDir drop;
  Image other = StandardDisk("OTHER");
  PutRecord(other, 0, 600);
  PutRecord(other, 4096, 300);
  WriteFile(drop / "game.d88", ReadFile(inputs_ / "disk.d88"));
  WriteFile(drop / "notes.txt", Bytes(1200, 'n'));
  WriteFile(drop / "game.2d", BuildRaw(other));
  WriteFile(drop / "game.img", BuildRaw(other));  // raw, but not named so
  ASSERT_TRUE(MakeDirectory(drop / "a folder"));  // Explorer drops folders too
  WriteFile(drop / "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf 2.d88",
            Build(other));  // "ディスク 2.d88"
  const std::string spaced = "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf 2";
  ScratchDir raw;
  RunResult rawRun = RunProgram(raw.path(), ZELVORIN_PATH, {"-f", "raw", drop / "game.2d"});
  ASSERT_EQ(0, rawRun.exitStatus);
  const std::string rawCount = std::to_string(raw.Files().size());

  RunResult run = RunInWindow(dir_.path(), ZELVORIN_PATH,
                              {drop / "game.d88", drop / "notes.txt", drop / "game.2d",
                               drop / "game.img", drop / "a folder", drop / (spaced + ".d88")},
                              drop / "game");
  EXPECT_EQ(1, run.exitStatus);  // not every one was a disk
  EXPECT_EQ("", run.out);
  const std::string noDisk =
      " holds none of the sectors zelvorin reads: it is not a D88 disk image of this kind; "
      "nothing written";
  const std::string said =
      "game.d88: " + std::to_string(files_.size()) + " files written into " + drop / "game" +
      "\n"
      "zelvorin: " +
      drop / "notes.txt" + noDisk +
      "\n"
      "game.2d: " +
      rawCount + " files written into " + drop / "game (2)" + "; " + drop / "game" +
      " holds those of game.d88\n"
      "zelvorin: " +
      drop / "game.img" + noDisk +
      " (at 327,680 bytes it may be a raw 2D image, which is read as one when its name ends "
      "in .2d)\n"
      // "ファイルをオープンできません.", as a console shows it
      "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc"
      "\xe3\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n"
      "zelvorin: cannot open " +
      drop / "a folder" + ": Is a directory\n" + spaced + ".d88: " + rawCount +
      " files written into " + drop / spaced + "\n" + kPrompt;
  EXPECT_EQ(WithoutEmptyRows(OnScreen(said, run.consoleColumns)), WithoutEmptyRows(run.err));
  EXPECT_TRUE(run.waitedForEnter);
  // (Compared whole: a difference would print every byte.)
  EXPECT_TRUE(files_ == ScratchDir::Contents(drop / "game"));
  EXPECT_TRUE(raw.Files() == ScratchDir::Contents(drop / "game (2)"));
  EXPECT_TRUE(raw.Files() == ScratchDir::Contents(drop / spaced));
  EXPECT_TRUE(ScratchDir::Contents(drop / "notes").empty());
  EXPECT_TRUE(files_ == dir_.Files());  // nothing written where it was started
}

// A dropped disk that a run would warn of is warned of after its line, in
// the words of a run into that folder.
TEST_F(WindowsProgramsTest, ADroppedDiskIsWarnedOfAfterItsLine) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  ScratchDir drop;
  Bytes cut = ReadFile(inputs_ / "disk.d88");
  cut.resize(200000);  // sectors missing from track 47 on
  WriteFile(drop / "cut.d88", cut);
  ScratchDir plainDir;  // a run's warnings name no directory of its own
  RunResult plain = RunProgram(plainDir.path(), ZELVORIN_PATH, {drop / "cut.d88"});
  ASSERT_EQ(0, plain.exitStatus);
  ASSERT_NE("", plain.err);
  const std::string count = std::to_string(plainDir.Files().size());
  RunResult run = RunInWindow(dir_.path(), ZELVORIN_PATH, {drop / "cut.d88"}, drop / "cut");
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(WithoutEmptyRows(OnScreen("cut.d88: " + count + " files written into " + drop / "cut" +
                                          "\n" + plain.err + kPrompt,
                                      run.consoleColumns)),
            WithoutEmptyRows(run.err));
  EXPECT_TRUE(plainDir.Files() == ScratchDir::Contents(drop / "cut"));
}

// A Japanese user's double-click and drop: the language that the
// variables ask for (with none set, the UI language) in the greeting, the
// drop's lines and the prompt alike.
TEST_F(WindowsProgramsTest, InJapanese) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  const std::vector<std::pair<std::string, std::string>> japanese = {{"LANGUAGE", "ja"},
                                                                     {"LANG", "C.UTF-8"}};
  const std::string prompt = "Enter キーを押すと、このウィンドウを閉じます。";
  RunResult run = RunInWindow(dir_.path(), ZELVORIN_PATH, {}, "", japanese);
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ(
      "ディスクイメージを zelvorin.exe にドラッグすると、ディスクイメージと同じ場所にフォルダを"
      "作って取り出します。オプションは、コンソールで zelvorin --help を実行すると表示されます\n",
      run.out);
  EXPECT_EQ(prompt, run.err);
  EXPECT_TRUE(run.waitedForEnter);

  ScratchDir drop;
  WriteFile(drop / "game.d88", ReadFile(inputs_ / "disk.d88"));
  WriteFile(drop / "notes.txt", Bytes(1200, 'n'));
  run = RunInWindow(dir_.path(), ZELVORIN_PATH, {drop / "game.d88", drop / "notes.txt"},
                    drop / "game", japanese);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(WithoutEmptyRows(OnScreen(
                "game.d88: ファイル " + std::to_string(files_.size()) + " 個を " + drop / "game" +
                    " に書き込みました\nzelvorin: " + drop / "notes.txt" +
                    " には zelvorin が読み込むセクタが 1 つもありません。zelvorin で扱える "
                    "D88 ディスクイメージではありません。何も書き込んでいません\n" +
                    prompt,
                run.consoleColumns)),
            WithoutEmptyRows(run.err));
  EXPECT_TRUE(run.waitedForEnter);
  EXPECT_TRUE(files_ == ScratchDir::Contents(drop / "game"));
}

// A disk whose folder cannot be made is reported so, and the next still
// goes.
TEST_F(WindowsProgramsTest, ADroppedDiskWhoseFolderCannotBeMade) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  ScratchDir drop;
  WriteFile(drop / "disk", {'x'});  // where its folder would be
  WriteFile(drop / "disk.d88", ReadFile(inputs_ / "disk.d88"));
  WriteFile(drop / "other.d88", ReadFile(inputs_ / "disk.d88"));
  RunResult run = RunInWindow(dir_.path(), ZELVORIN_PATH, {drop / "disk.d88", drop / "other.d88"},
                              drop / "other");
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(WithoutEmptyRows(
                OnScreen("zelvorin: cannot create directory " + drop / "disk" +
                             ": Not a directory\nother.d88: " + std::to_string(files_.size()) +
                             " files written into " + drop / "other" + "\n" + kPrompt,
                         run.consoleColumns)),
            WithoutEmptyRows(run.err));
  EXPECT_TRUE(files_ == ScratchDir::Contents(drop / "other"));
  EXPECT_EQ("x", Text(ReadFile(drop / "disk")));
}

// In a console, or with ZELVORIN_NO_PAUSE, two containers are the usage
// error they always were, with no wait.
TEST_F(WindowsProgramsTest, TwoContainersOtherwiseAreAUsageError) {
  if (!OnWindows()) GTEST_SKIP() << "a console of its own is Windows's";
  RunResult run =
      RunInWindow(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88", inputs_ / "disk.d88"}, "",
                  {{"ZELVORIN_NO_PAUSE", "1"}});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("", run.out);
  EXPECT_FALSE(run.waitedForEnter);
  EXPECT_EQ(files_, dir_.Files());
  EXPECT_TRUE(ScratchDir::Contents(inputs_ / "disk").empty());
  run = RunProgram(dir_.path(), ZELVORIN_PATH, {inputs_ / "disk.d88", inputs_ / "disk.d88"});
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ("Usage: zelvorin [d88file]\nzelvorin: extra operand '" + inputs_ / "disk.d88" +
                "'\nTry 'zelvorin --help' for more information.\n",
            run.err);
}

// Paths that Windows takes as they are: -d makes its missing parents under
// them, and every program reads and writes through them.
TEST_F(WindowsProgramsTest, PathsTakenAsTheyAre) {
  if (!OnWindows()) GTEST_SKIP() << "\\\\?\\ and \\\\.\\ are Windows's";
  for (const char* prefix : {"\\\\?\\", "\\\\.\\"}) {
    SCOPED_TRACE(prefix);
    ScratchDir dir;
    const std::string root = prefix + SystemPath(dir.path()) + "\\";
    RunResult run =
        RunProgram(dir.path(), ZELVORIN_PATH, {"-d", root + "out\\sub", inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ(reference_.out, run.out);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(files_, ScratchDir::Contents(dir / "out/sub"));

    WriteFile(dir / "out/sub/ZV000", Bytes(24, 'e'));
    run = RunProgram(dir.path(), ZELVORIN_PACK_PATH,
                     {"-d", root + "out\\sub", "-o", root + "packed.d88", inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    run = RunProgram(dir.path(), ZELVORIN_INFO_PATH, {root + "packed.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    if (!HavePatch()) continue;
    run = RunProgram(
        dir.path(), ZELVORIN_PATCH_PATH,
        {"--create", "-d", root + "out\\sub", "-o", root + "edit.zip", inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    run = RunProgram(
        dir.path(), ZELVORIN_PATCH_PATH,
        {"--apply", "-o", root + "applied.d88", root + "edit.zip", inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_EQ(ReadFile(dir / "packed.d88"), ReadFile(dir / "applied.d88"));
  }
}

// Relative directories for -d, made with their parents: a one-letter first
// name, and one relative to the current directory of a drive ("C:out").
TEST_F(WindowsProgramsTest, RelativeDirectories) {
  if (!OnWindows()) GTEST_SKIP() << "drive letters are Windows's";
  ScratchDir dir;
  const std::string drive = SystemPath(dir.path()).substr(0, 2);  // "C:"
  ASSERT_EQ(':', drive[1]);
  struct Case {
    std::string directory;
    std::string under;  // as the test names it
  } cases[] = {
      {"a\\b", "a/b"},
      {drive + "c\\d", "c/d"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.directory);
    RunResult run =
        RunProgram(dir.path(), ZELVORIN_PATH, {"-d", t.directory, inputs_ / "disk.d88"});
    EXPECT_EQ(0, run.exitStatus);
    EXPECT_EQ("", run.err);
    EXPECT_EQ(files_, ScratchDir::Contents(dir / t.under));
  }
}

// The platform layer makes a directory with its missing parents under
// every kind of root, never trying to make the root, and joins names to it
// with the separator such a path takes.
TEST(WindowsPathsTest, DirectoriesUnderEveryRoot) {
  if (!OnWindows()) GTEST_SKIP() << "\\\\?\\ and \\\\.\\ are Windows's";
  ScratchDir dir;
  WriteFile(dir / "blocker", {'b'});
  const std::string path = SystemPath(dir.path());
  struct Case {
    const char* what;
    std::string made;    // what MakeDirectories is given
    std::string prefix;  // what it joins names to
    std::string under;   // where the directory is, as the test names it
  } cases[] = {
      {"a drive", path + "\\a\\b", path + "\\a\\b/", dir / "a/b"},
      {"taken as it is", "\\\\?\\" + path + "\\c\\d", "\\\\?\\" + path + "\\c\\d\\", dir / "c/d"},
      {"a device path", "\\\\.\\" + path + "\\e\\f", "\\\\.\\" + path + "\\e\\f\\", dir / "e/f"},
      {"with its separator", "\\\\?\\" + path + "\\g\\", "\\\\?\\" + path + "\\g\\", dir / "g"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    platform::Directory directory;
    ASSERT_TRUE(platform::MakeDirectories(t.made.c_str(), &directory)) << errno;
    EXPECT_EQ(t.prefix, directory.prefix);
    FileReplacement out;
    ASSERT_TRUE(out.Begin(directory, "ZD000"));
    ASSERT_TRUE(out.Write(reinterpret_cast<const unsigned char*>("x"), 1));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ((Files{{"ZD000", "x"}}), ScratchDir::Contents(t.under));
  }
  platform::Directory directory;
  errno = 0;
  const std::string blocked = "\\\\?\\" + path + "\\blocker\\x";
  EXPECT_FALSE(platform::MakeDirectories(blocked.c_str(), &directory));
  EXPECT_EQ(ENOTDIR, errno);
}

// An output replaces a file of the same name spelled otherwise, and takes
// the program's spelling; on POSIX the two are different names.
TEST_F(WindowsProgramsTest, AReplacedNameTakesTheProgramsSpelling) {
  ScratchDir dir;
  WriteFile(dir / "zd000", {'o', 'l', 'd'});
  WriteFile(dir / "Voice.Bin", {'o', 'l', 'd'});
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs_ / "disk.d88"});
  EXPECT_EQ(0, run.exitStatus);
  EXPECT_EQ("", run.err);
  Files want = files_;
  if (!OnWindows()) {
    want["zd000"] = "old";
    want["Voice.Bin"] = "old";
  }
  EXPECT_EQ(want, dir.Files());
}

// Every program says what it is to Explorer (its version, from the build)
// and asks for long paths, as the user who starts it.
TEST(WindowsProgramResourcesTest, EveryProgramCarriesItsVersionAndManifest) {
  if (!OnWindows()) GTEST_SKIP() << "version resources are Windows's";
  std::vector<std::string> programs = {ZELVORIN_PATH, ZELVORIN_INFO_PATH, ZELVORIN_PACK_PATH,
                                       ZELVORIN_CONVERT_PATH};
  if (HavePatch()) programs.push_back(ZELVORIN_PATCH_PATH);
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    ProgramResources resources;
    ASSERT_TRUE(ReadProgramResources(program, &resources));
    EXPECT_EQ(std::string(ZELVORIN_VERSION) + ".0", resources.fileVersion);
    EXPECT_EQ(ZELVORIN_VERSION, resources.productVersion);
    EXPECT_EQ("zelvorin", resources.productName);
    EXPECT_NE("", resources.fileDescription);
    std::string name = program.substr(program.find_last_of("/\\") + 1);
    EXPECT_EQ(name, resources.originalFilename);
    EXPECT_NE(std::string::npos, resources.manifest.find("<longPathAware"));
    EXPECT_NE(std::string::npos, resources.manifest.find(">true</longPathAware>"));
    EXPECT_NE(std::string::npos, resources.manifest.find("level=\"asInvoker\""));
    EXPECT_NE(std::string::npos,
              resources.manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"));  // Windows 10
  }
}

}  // namespace
