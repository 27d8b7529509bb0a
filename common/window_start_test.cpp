// The start of a program in a console window of its own (Windows Explorer),
// with the console's facts given in memory.
#include "common/window_start.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/program_catalogs.h"

namespace {

using Arguments = std::vector<std::string>;

// Plans the start for args and gives the arguments it runs with, its kind
// in kind.
Arguments Planned(bool ownWindow, const char* noPause, Arguments args, bool extractBeside,
                  bool* wait, StartKind* kind = nullptr) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  // The plan ends the arguments it makes itself.
  static WindowStart start;
  start = WindowStart();
  static char stale[] = "stale";
  for (char*& argument : start.arguments) argument = stale;
  start.kind = StartKind::kDrop;
  PlanWindowStart(ownWindow, noPause, static_cast<int>(args.size()), argv.data(), extractBeside,
                  &start);
  *wait = start.wait;
  if (kind != nullptr) *kind = start.kind;
  EXPECT_EQ(nullptr, start.argv[start.argc]);
  return Arguments(start.argv, start.argv + start.argc);
}

const char kProgram[] = "C:\\Program Files\\zelvorin\\zelvorin.exe";
const char kDropped[] = "C:\\Users\\ao\\Desktop\\disk.d88";

// Each row: the facts, the arguments given (P the program, D a dropped
// container), and the start planned from them.
TEST(WindowStartTest, Table) {
  const std::string P = kProgram, D = kDropped;
  const StartKind given = StartKind::kAsGiven, drop = StartKind::kDrop,
                  greeting = StartKind::kGreeting;
  struct Case {
    const char* what;
    bool ownWindow;
    const char* noPause;
    Arguments args;
    bool extractBeside;
    bool wait;
    StartKind kind;
    Arguments want;
  } cases[] = {
      {"double-click: the greeting", true, nullptr, {P}, true, true, greeting, {P}},
      {"double-click, not zelvorin: the help",
       true,
       nullptr,
       {P},
       false,
       true,
       given,
       {P, "--help"}},
      {"one dropped", true, nullptr, {P, D}, true, true, drop, {P, D}},
      {"two dropped", true, nullptr, {P, D, "b.d88"}, true, true, drop, {P, D, "b.d88"}},
      {"one dropped, not zelvorin", true, nullptr, {P, D}, false, true, given, {P, D}},
      {"two dropped, not zelvorin",
       true,
       nullptr,
       {P, D, "b.d88"},
       false,
       true,
       given,
       {P, D, "b.d88"}},
      {"a lone option", true, nullptr, {P, "--version"}, true, true, given, {P, "--version"}},
      {"a container and an option",
       true,
       nullptr,
       {P, D, "--help"},
       true,
       true,
       given,
       {P, D, "--help"}},
      {"an option and a container", true, nullptr, {P, "-q", D}, true, true, given, {P, "-q", D}},
      {"standard input among them", true, nullptr, {P, D, "-"}, true, true, given, {P, D, "-"}},
      {"ZELVORIN_NO_PAUSE empty", true, "", {P, D}, true, false, given, {P, D}},
      {"ZELVORIN_NO_PAUSE, two given",
       true,
       "",
       {P, D, "b.d88"},
       true,
       false,
       given,
       {P, D, "b.d88"}},
      {"ZELVORIN_NO_PAUSE, none given", true, "1", {P}, true, false, given, {P}},
      {"from a console or a script", false, nullptr, {P, D}, true, false, given, {P, D}},
      {"from a console, two given",
       false,
       nullptr,
       {P, D, "b.d88"},
       true,
       false,
       given,
       {P, D, "b.d88"}},
      {"from a console, none given", false, nullptr, {P}, true, false, given, {P}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    bool wait = !t.wait;
    StartKind kind = t.kind == given ? drop : given;
    EXPECT_EQ(t.want, Planned(t.ownWindow, t.noPause, t.args, t.extractBeside, &wait, &kind));
    EXPECT_EQ(t.wait, wait);
    EXPECT_EQ(t.kind, kind);
  }
}

TEST(WindowStartTest, TheGreeting) {
  EXPECT_STREQ(
      "Drag a disk image onto zelvorin.exe to extract it into a folder beside it; for the "
      "options, run zelvorin --help in a console\n",
      kGreeting);
}

// A drop as ExtractDrops runs it, with the extraction's outcomes given.
class DropTest : public ::testing::Test {
 protected:
  struct Call {
    std::string container, folder;
    bool operator==(const Call& other) const {
      return container == other.container && folder == other.folder;
    }
  };

  // Drops containers; each is extracted as outcomes says (default: its 14
  // files written), and its warnings say "(warnings of CONTAINER)". The
  // lines are in words_'s language (default: the test's, English). The
  // status; err_ (all that was said), calls_ and warned_ tell the rest.
  int Drop(Arguments containers) {
    std::vector<char*> pointers;
    for (std::string& container : containers) pointers.push_back(&container[0]);
    DropExtraction extraction = {Extract, Warn, this};
    testing::internal::CaptureStderr();
    int status = ExtractDrops(static_cast<int>(pointers.size()), pointers.data(), extraction,
                              words_ != nullptr ? *words_ : ProcessTranslator());
    err_ = testing::internal::GetCapturedStderr();
    return status;
  }

  static DropResult Extract(const char* container, const char* folder, void* context) {
    DropTest* test = static_cast<DropTest*>(context);
    test->calls_.push_back({container, folder});
    test->last_ = container;
    auto found = test->outcomes_.find(container);
    return found != test->outcomes_.end() ? found->second : DropResult{DropOutcome::kExtracted, 14};
  }

  static void Warn(void* context) {
    DropTest* test = static_cast<DropTest*>(context);
    test->warned_.push_back(test->last_);
    platform::PrintError("(warnings of %s)\n", test->last_.c_str());
  }

  std::map<std::string, DropResult> outcomes_;
  const Translator* words_ = nullptr;
  std::string err_, last_;
  std::vector<Call> calls_;
  Arguments warned_;
};

TEST_F(DropTest, AContainerDroppedOnZelvorinGoesIntoAFolderBesideIt) {
  EXPECT_EQ(0, Drop({kDropped}));
  EXPECT_EQ((std::vector<Call>{{kDropped, "C:\\Users\\ao\\Desktop\\disk"}}), calls_);
  EXPECT_EQ(
      "disk.d88: 14 files written into C:\\Users\\ao\\Desktop\\disk\n"
      "(warnings of C:\\Users\\ao\\Desktop\\disk.d88)\n",
      err_);
  EXPECT_EQ((Arguments{kDropped}), warned_);
}

// Each container in turn, each into a folder of its own, a line for each;
// one refused or failed, the others still go.
TEST_F(DropTest, EachIntoAFolderOfItsOwn) {
  outcomes_["C:\\d\\notes.txt"] = {DropOutcome::kNoDisk, 9};
  outcomes_["C:\\d\\game.2d"] = {DropOutcome::kExtracted, 9};
  outcomes_["C:\\d\\bad.d88"] = {DropOutcome::kNotDone, 0};
  outcomes_["C:\\d\\disk.img"] = {DropOutcome::kNoDiskOfRawSize, 9};
  outcomes_["C:\\d\\part.d88"] = {DropOutcome::kNotWritten, 20};
  EXPECT_EQ(1,
            Drop({"C:\\d\\game.d88", "C:\\d\\notes.txt", "C:\\d\\game.2d", "C:\\d\\bad.d88",
                  "C:\\d\\disk.img", "C:\\d\\part.d88", "C:\\d\\game (2).d88", "C:\\d\\part.2d"}));
  EXPECT_EQ((std::vector<Call>{
                {"C:\\d\\game.d88", "C:\\d\\game"},
                {"C:\\d\\notes.txt", "C:\\d\\notes"},
                {"C:\\d\\game.2d", "C:\\d\\game (2)"},
                {"C:\\d\\bad.d88", "C:\\d\\bad"},
                {"C:\\d\\disk.img", "C:\\d\\disk"},
                {"C:\\d\\part.d88", "C:\\d\\part"},
                {"C:\\d\\game (2).d88", "C:\\d\\game (2) (2)"},
                {"C:\\d\\part.2d", "C:\\d\\part (2)"},
            }),
            calls_);
  EXPECT_EQ(
      "game.d88: 14 files written into C:\\d\\game\n"
      "(warnings of C:\\d\\game.d88)\n"
      "zelvorin: C:\\d\\notes.txt holds none of the sectors zelvorin reads: it is not a D88 "
      "disk image of this kind; nothing written\n"
      "game.2d: 9 files written into C:\\d\\game (2); C:\\d\\game holds those of game.d88\n"
      "(warnings of C:\\d\\game.2d)\n"
      "zelvorin: C:\\d\\disk.img holds none of the sectors zelvorin reads: it is not a D88 "
      "disk image of this kind; nothing written (at 327,680 bytes it may be a raw 2D image, "
      "which is read as one when its name ends in .2d)\n"
      "part.d88: not every file could be written into C:\\d\\part\n"
      "(warnings of C:\\d\\part.d88)\n"
      "game (2).d88: 14 files written into C:\\d\\game (2) (2); C:\\d\\game (2) holds those of "
      "game.2d\n"
      "(warnings of C:\\d\\game (2).d88)\n"
      "part.2d: 14 files written into C:\\d\\part (2); C:\\d\\part holds those of part.d88\n"
      "(warnings of C:\\d\\part.2d)\n",
      err_);
  EXPECT_EQ((Arguments{"C:\\d\\game.d88", "C:\\d\\game.2d", "C:\\d\\part.d88",
                       "C:\\d\\game (2).d88", "C:\\d\\part.2d"}),
            warned_);
}

// A container that was not extracted leaves its folder to the next, and
// every drop starts afresh.
TEST_F(DropTest, OnlyAnExtractedContainerTakesItsFolder) {
  outcomes_["C:\\d\\game.d88"] = {DropOutcome::kNoDisk, 9};
  outcomes_["C:\\d\\game.d77"] = {DropOutcome::kNotDone, 0};
  EXPECT_EQ(1, Drop({"C:\\d\\game.d88", "C:\\d\\game.d77", "C:\\d\\game.2d"}));
  EXPECT_EQ(
      "zelvorin: C:\\d\\game.d88 holds none of the sectors zelvorin reads: it is not a D88 "
      "disk image of this kind; nothing written\n"
      "game.2d: 14 files written into C:\\d\\game\n"
      "(warnings of C:\\d\\game.2d)\n",
      err_);
  calls_.clear();
  EXPECT_EQ(0, Drop({"C:\\d\\game.2d"}));
  EXPECT_EQ((std::vector<Call>{{"C:\\d\\game.2d", "C:\\d\\game"}}), calls_);
}

// Names are shown as every message shows them: a control character as
// \xNN, never written to the screen.
TEST_F(DropTest, NamesAreShownEscaped) {
  outcomes_["C:\\d\\b\x1B[2J.txt"] = {DropOutcome::kNoDisk, 9};
  EXPECT_EQ(1, Drop({"C:\\d\\a\x07.d88", "C:\\d\\a\x07.2d", "C:\\d\\b\x1B[2J.txt"}));
  EXPECT_EQ(
      "a\\x07.d88: 14 files written into C:\\d\\a\\x07\n"
      "(warnings of C:\\d\\a\x07.d88)\n"
      "a\\x07.2d: 14 files written into C:\\d\\a\\x07 (2); C:\\d\\a\\x07 holds those of "
      "a\\x07.d88\n"
      "(warnings of C:\\d\\a\x07.2d)\n"
      "zelvorin: C:\\d\\b\\x1B[2J.txt holds none of the sectors zelvorin reads: it is not a D88 "
      "disk image of this kind; nothing written\n",
      err_);
}

// A folder name that does not fit is refused by name, never the directory
// the program was started in, and the others still go.
TEST_F(DropTest, AFolderThatDoesNotFitIsRefused) {
  std::string fits(platform::kMaxPath - 1 - 6, 'a');  // with "_files", kMaxPath - 1
  std::string tooLong = fits + "a";
  EXPECT_EQ(1, Drop({fits, tooLong, kDropped}));
  EXPECT_EQ(
      (std::vector<Call>{{fits, fits + "_files"}, {kDropped, "C:\\Users\\ao\\Desktop\\disk"}}),
      calls_);
  EXPECT_EQ(fits + ": 14 files written into " + fits + "_files\n(warnings of " + fits +
                ")\nzelvorin: cannot extract " + tooLong +
                ": a folder beside it would have too long a name\n"
                "disk.d88: 14 files written into C:\\Users\\ao\\Desktop\\disk\n"
                "(warnings of C:\\Users\\ao\\Desktop\\disk.d88)\n",
            err_);
  // The number added to a name that fits must fit too.
  calls_.clear();
  std::string edge(platform::kMaxPath - 1 - 4, 'b');  // with " (2)", kMaxPath - 1
  EXPECT_EQ(1, Drop({edge + ".d88", edge + ".2d", edge + "b.d88", edge + "b.2d"}));
  EXPECT_EQ(
      (std::vector<Call>{
          {edge + ".d88", edge}, {edge + ".2d", edge + " (2)"}, {edge + "b.d88", edge + "b"}}),
      calls_);
  EXPECT_NE(std::string::npos, err_.find(edge + ".2d: 14 files written into " + edge + " (2); " +
                                         edge + " holds those of " + edge + ".d88\n"));
  const std::string refusal =
      "zelvorin: cannot extract " + edge + "b.2d: a folder beside it would have too long a name\n";
  ASSERT_LE(refusal.size(), err_.size());
  EXPECT_EQ(refusal, err_.substr(err_.size() - refusal.size()));  // the last
}

// A line that names four names near the longest, every byte of them
// escaped, comes out whole.
TEST_F(DropTest, ALineOfFourLongEscapedNamesIsWhole) {
  const std::string bell(4000, '\x07'), shown = [&] {
    std::string escaped;
    for (size_t i = 0; i < bell.size(); ++i) escaped += "\\x07";
    return escaped;
  }();
  EXPECT_EQ(0, Drop({"C:\\d\\" + bell + ".d88", "C:\\d\\" + bell + ".2d"}));
  EXPECT_EQ(shown + ".d88: 14 files written into C:\\d\\" + shown + "\n(warnings of C:\\d\\" +
                bell + ".d88)\n" + shown + ".2d: 14 files written into C:\\d\\" + shown +
                " (2); C:\\d\\" + shown + " holds those of " + shown + ".d88\n(warnings of C:\\d\\" +
                bell + ".2d)\n",
            err_);
}

// In Japanese, as a Japanese user's drop says it: every line a whole
// sentence of the catalog, the names in it as given.
TEST_F(DropTest, InJapanese) {
  const BuiltInCatalog* catalog = testsupport::JapaneseCatalog();
  if (catalog == nullptr) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  const Translator japanese(catalog);
  words_ = &japanese;
  outcomes_["C:\\d\\notes.txt"] = {DropOutcome::kNoDisk, 9};
  outcomes_["C:\\d\\disk.img"] = {DropOutcome::kNoDiskOfRawSize, 9};
  outcomes_["C:\\d\\part.d88"] = {DropOutcome::kNotWritten, 20};
  const std::string tooLong(platform::kMaxPath - 6, 'a');  // with "_files", kMaxPath
  EXPECT_EQ(1, Drop({"C:\\d\\\xE3\x83\x87.d88", "C:\\d\\\xE3\x83\x87.2d", "C:\\d\\notes.txt",
                     "C:\\d\\disk.img", "C:\\d\\part.d88", tooLong}));
  EXPECT_EQ(
      "\xE3\x83\x87.d88: ファイル 14 個を C:\\d\\\xE3\x83\x87 に書き込みました\n"
      "(warnings of C:\\d\\\xE3\x83\x87.d88)\n"
      "\xE3\x83\x87.2d: ファイル 14 個を C:\\d\\\xE3\x83\x87 (2) に書き込みました。"
      "C:\\d\\\xE3\x83\x87 には \xE3\x83\x87.d88 のファイルがあります\n"
      "(warnings of C:\\d\\\xE3\x83\x87.2d)\n"
      "zelvorin: C:\\d\\notes.txt には zelvorin が読み込むセクタが 1 つもありません。zelvorin で"
      "扱える D88 ディスクイメージではありません。何も書き込んでいません\n"
      "zelvorin: C:\\d\\disk.img には zelvorin が読み込むセクタが 1 つもありません。zelvorin で"
      "扱える D88 ディスクイメージではありません。何も書き込んでいません (327680 バイトなので "
      "2D のベタイメージかもしれません。名前が .2d で終わるファイルはベタイメージとして読み込みます)\n"
      "part.d88: C:\\d\\part に書き込めなかったファイルがあります\n"
      "(warnings of C:\\d\\part.d88)\n"
      "zelvorin: " + tooLong +
          " を取り出せません。ディスクイメージと同じ場所に作るフォルダの名前が長すぎます\n",
      err_);
}

// The greeting and the prompt in Japanese.
TEST(WindowStartTest, GreetingAndPromptInJapanese) {
  const BuiltInCatalog* catalog = testsupport::JapaneseCatalog();
  if (catalog == nullptr) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  const Translator japanese(catalog);
  EXPECT_STREQ(
      "ディスクイメージを zelvorin.exe にドラッグすると、ディスクイメージと同じ場所にフォルダを"
      "作って取り出します。オプションは、コンソールで zelvorin --help を実行すると表示されます\n",
      japanese.Translate(kGreeting));
  std::FILE* in = std::tmpfile();
  ASSERT_NE(nullptr, in);
  testing::internal::CaptureStderr();
  WaitForEnter(in, japanese);
  EXPECT_EQ("Enter キーを押すと、このウィンドウを閉じます。", testing::internal::GetCapturedStderr());
  std::fclose(in);
}

TEST(WindowStartTest, DropForm) {
  const ContainerForm raw = ContainerForm::kRaw, d88 = ContainerForm::kD88;
  struct Case {
    const char* container;
    int64_t size;
    ContainerForm want;
  } cases[] = {
      {"C:\\disks\\game.2d", 327680, raw},
      {"C:\\disks\\GAME.2D", 327680, raw},
      {"game.2d", 327679, d88},
      {"game.2d", 327681, d88},
      {"game.2d", -1, d88},
      {"game.d88", 327680, d88},
      {"game.2dx", 327680, d88},
      {"game2d", 327680, d88},
      {"C:\\disks\\.2d", 327680, d88},  // a name with no extension
      {"C:\\disks.2d\\game", 327680, d88},
      {"a.2d", 327680, raw},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.container);
    EXPECT_EQ(t.want, DropForm(t.container, t.size));
  }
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
