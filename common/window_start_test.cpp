// The start of a program in a console window of its own (Windows Explorer),
// with the console's facts given in memory.
#include "common/window_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// Plans the start for args and gives the arguments it runs with.
Arguments Planned(bool ownWindow, const char* noPause, Arguments args, bool extractBeside,
                  bool* wait) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  // The plan ends the arguments it makes itself.
  static WindowStart start;
  start = WindowStart();
  static char stale[] = "stale";
  for (char*& argument : start.arguments) argument = stale;
  PlanWindowStart(ownWindow, noPause, static_cast<int>(args.size()), argv.data(), extractBeside,
                  &start);
  *wait = start.wait;
  EXPECT_EQ(nullptr, start.argv[start.argc]);
  return Arguments(start.argv, start.argv + start.argc);
}

const char kProgram[] = "C:\\Program Files\\zelvorin\\zelvorin.exe";
const char kDropped[] = "C:\\Users\\ao\\Desktop\\disk.d88";

TEST(WindowStartTest, AContainerDroppedOnZelvorinGoesIntoAFolderBesideIt) {
  bool wait = false;
  EXPECT_EQ((Arguments{kProgram, "-d", "C:\\Users\\ao\\Desktop\\disk", "--", kDropped}),
            Planned(true, nullptr, {kProgram, kDropped}, true, &wait));
  EXPECT_TRUE(wait);
}

// Each row: the facts, the arguments given (P the program, D a dropped
// container), and the start planned from them.
TEST(WindowStartTest, Table) {
  const std::string P = kProgram, D = kDropped;
  struct Case {
    const char* what;
    bool ownWindow;
    const char* noPause;
    Arguments args;
    bool extractBeside;
    bool wait;
    Arguments want;
  } cases[] = {
      {"double-click: the help", true, nullptr, {P}, true, true, {P, "--help"}},
      {"double-click, not zelvorin", true, nullptr, {P}, false, true, {P, "--help"}},
      {"one dropped, not zelvorin", true, nullptr, {P, D}, false, true, {P, D}},
      {"two dropped: as given", true, nullptr, {P, D, "b.d88"}, true, true, {P, D, "b.d88"}},
      {"a lone option", true, nullptr, {P, "--version"}, true, true, {P, "--version"}},
      {"ZELVORIN_NO_PAUSE empty", true, "", {P, D}, true, false, {P, D}},
      {"ZELVORIN_NO_PAUSE, none given", true, "1", {P}, true, false, {P}},
      {"from a console or a script", false, nullptr, {P, D}, true, false, {P, D}},
      {"from a console, none given", false, nullptr, {P}, true, false, {P}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    bool wait = !t.wait;
    EXPECT_EQ(t.want, Planned(t.ownWindow, t.noPause, t.args, t.extractBeside, &wait));
    EXPECT_EQ(t.wait, wait);
  }
}

// A folder name that does not fit is left empty, for the program to refuse,
// never the directory the program was started in.
TEST(WindowStartTest, AFolderThatDoesNotFitIsEmpty) {
  std::string fits(platform::kMaxPath - 1 - 6, 'a');  // with "_files", kMaxPath - 1
  bool wait = false;
  EXPECT_EQ((Arguments{kProgram, "-d", fits + "_files", "--", fits}),
            Planned(true, nullptr, {kProgram, fits}, true, &wait));
  std::string tooLong = fits + "a";
  EXPECT_EQ((Arguments{kProgram, "-d", "", "--", tooLong}),
            Planned(true, nullptr, {kProgram, tooLong}, true, &wait));
}

// The prompt, then a wait that ends at the first line feed (Enter on a
// console gives CR LF) or at the end of the input.
TEST(WindowStartTest, WaitForEnter) {
  std::FILE* in = std::tmpfile();
  ASSERT_NE(nullptr, in);
  std::fputs("typed\r\nafter", in);
  std::rewind(in);
  testing::internal::CaptureStderr();
  WaitForEnter(in);
  EXPECT_EQ("Press Enter to close this window.", testing::internal::GetCapturedStderr());
  EXPECT_EQ('a', std::fgetc(in));
  testing::internal::CaptureStderr();
  WaitForEnter(in);  // the rest, to its end
  EXPECT_EQ("Press Enter to close this window.", testing::internal::GetCapturedStderr());
  EXPECT_EQ(EOF, std::fgetc(in));
  std::fclose(in);
}

TEST(WindowStartTest, FolderBeside) {
  struct Case {
    const char* container;
    const char* want;
  } cases[] = {
      {"C:\\disks\\disk.d88", "C:\\disks\\disk"},
      {"C:\\disks\\disk.old.d88", "C:\\disks\\disk.old"},
      {"C:\\disks\\a.d88", "C:\\disks\\a"},
      {"C:\\disks.d\\disk", "C:\\disks.d\\disk_files"},
      {"C:/disks.d/disk", "C:/disks.d/disk_files"},
      {"C:\\disks\\.d88", "C:\\disks\\.d88_files"},
      {"C:disk.d88", "C:disk"},
      {"disk.d88", "disk"},
      {"\\\\?\\C:\\disks\\disk.d88", "\\\\?\\C:\\disks\\disk"},
      {"\\\\server\\share\\disk.d88", "\\\\server\\share\\disk"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.container);
    char folder[platform::kMaxPath];
    ASSERT_TRUE(FolderBeside(t.container, folder, sizeof folder));
    EXPECT_STREQ(t.want, folder);
  }
  // "a" and its NUL need two bytes.
  char folder[2];
  EXPECT_TRUE(FolderBeside("a.d88", folder, 2));
  EXPECT_STREQ("a", folder);
  EXPECT_FALSE(FolderBeside("ab.d88", folder, 2));
}

}  // namespace
