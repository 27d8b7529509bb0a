// Messages as a person reads them and as a script reads them: zelvorin's
// Japanese line on a terminal and in a file, and the Windows way of asking
// for help. Each run is a child process; bytes are compared exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/shown_name.h"
#include "testsupport/command_failures.h"
#include "testsupport/d88_builder.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Environment = std::vector<std::pair<std::string, std::string>>;

// ファイルをオープンできません. in UTF-8, written out by hand.
const char kOpenFailureUtf8[] =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA"
    "\xE3\x83\xBC\xE3\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE"
    "\xE3\x81\x9B\xE3\x82\x93\x2E\x0A";

// Locales as the environment gives them, every inherited one cleared; an
// empty variable counts as unset.
Environment Locale(const char* all, const char* messages, const char* lang,
                   const char* language = "", const char* ctype = "") {
  return {{"LC_ALL", all},       {"LC_MESSAGES", messages}, {"LANG", lang},
          {"LANGUAGE", language}, {"LC_CTYPE", ctype}};
}

// The Japanese line is UTF-8 on a terminal whose locale (LC_ALL, else
// LC_MESSAGES, else LANG) has the codeset UTF-8, installed or not, and
// Shift_JIS everywhere else; the name that follows is the bytes given,
// whatever they are.
TEST(MessagesTest, TheOpenFailureLineOnATerminalAndInAFile) {
  if (OnWindows()) GTEST_SKIP() << "no terminal to be had under Wine; a console is not one";
  const std::string kUtf8Name = "\xE5\xAD\x98\xE5\x9C\xA8.d88";  // 存在.d88
  const std::string kShiftJisName = "\x91\xB6\x8D\xDD.d88";      // 存在.d88
  struct Case {
    const char* what;
    bool terminal;
    Environment environment;
    std::string name;
    std::string line;
  } cases[] = {
      {"a terminal, LC_ALL UTF-8", true, Locale("C.UTF-8", "", "C"), kUtf8Name, kOpenFailureUtf8},
      {"a terminal, LC_MESSAGES UTF-8", true, Locale("", "C.UTF-8", "C"), kUtf8Name,
       kOpenFailureUtf8},
      {"a terminal, LANG UTF-8", true, Locale("", "", "C.UTF-8"), kUtf8Name, kOpenFailureUtf8},
      {"a terminal, LANG utf8", true, Locale("", "", "en_US.utf8"), kUtf8Name, kOpenFailureUtf8},
      {"a terminal, a locale that is not installed", true, Locale("xx_XX.UTF-8", "", ""),
       kUtf8Name, kOpenFailureUtf8},
      {"a terminal, LC_CTYPE alone does not count", true, Locale("", "", "C", "", "C.UTF-8"),
       kUtf8Name, kOpenFailure},
      {"a terminal, LC_ALL C over LANG UTF-8", true, Locale("C", "", "C.UTF-8"), kUtf8Name,
       kOpenFailure},
      {"a terminal, LC_MESSAGES C over LANG UTF-8", true, Locale("", "C", "C.UTF-8"), kUtf8Name,
       kOpenFailure},
      {"a terminal, EUC-JP", true, Locale("", "", "ja_JP.eucJP"), kUtf8Name, kOpenFailure},
      {"a terminal, ja_JP with no codeset", true, Locale("", "", "ja_JP"), kUtf8Name,
       kOpenFailure},
      {"a terminal, LANGUAGE ja under C", true, Locale("", "", "C", "ja"), kUtf8Name,
       kOpenFailure},
      {"a terminal, nothing set", true, Locale("", "", ""), kUtf8Name, kOpenFailure},
      {"a terminal, UTF-8, a Shift_JIS name", true, Locale("C.UTF-8", "", ""), kShiftJisName,
       kOpenFailureUtf8},
      {"a file, UTF-8", false, Locale("C.UTF-8", "", "en_US.UTF-8"), kUtf8Name, kOpenFailure},
      {"a file, C", false, Locale("C", "", ""), kUtf8Name, kOpenFailure},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir dir;
    RunOptions options;
    options.stderrToTerminal = t.terminal;
    options.environment = t.environment;
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {t.name}, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(t.line + "zelvorin: cannot open " + t.name + ": No such file or directory\n",
              run.err);
  }
  // The rest of the run is as ever: its report and its warnings in ASCII.
  ScratchDir inputs, dir;
  WriteFile(inputs / "empty.d88", Bytes());
  RunOptions options;
  options.stderrToTerminal = true;
  options.environment = Locale("C.UTF-8", "", "");
  RunResult onTerminal = RunProgram(dir.path(), ZELVORIN_PATH, {inputs / "empty.d88"}, options);
  RunResult inFile = RunProgram(dir.path(), ZELVORIN_PATH, {inputs / "empty.d88"});
  EXPECT_EQ(0, onTerminal.exitStatus);
  EXPECT_NE("", onTerminal.err);
  EXPECT_EQ(inFile.out, onTerminal.out);
  EXPECT_EQ(inFile.err, onTerminal.err);
}

// The language of every message, chosen by the variables alone (no locale
// need be installed): Japanese only where the locale's codeset is UTF-8,
// and never under C or POSIX, whatever LANGUAGE says.
TEST(MessagesTest, TheLanguageOfMessages) {
  if (!ZELVORIN_CATALOGS) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  const std::string kEnglish =
      "Usage: zelvorin [d88file]\n"
      "zelvorin: invalid option -- 'x'\n"
      "Try 'zelvorin --help' for more information.\n";
  const std::string kJapanese =
      "Usage: zelvorin [d88file]\n"
      "zelvorin: 無効なオプションです -- 'x'\n"
      "詳しくは 'zelvorin --help' を実行してください。\n";
  struct Case {
    const char* what;
    Environment environment;
    bool japanese;
  } cases[] = {
      {"LANG=ja_JP.UTF-8", Locale("", "", "ja_JP.UTF-8"), true},
      {"LANG=C", Locale("", "", "C"), false},
      {"LANG=ja_JP.eucJP", Locale("", "", "ja_JP.eucJP"), false},
      {"nothing set", Locale("", "", ""), false},
      {"LANGUAGE=ja, LANG=en_US.UTF-8", Locale("", "", "en_US.UTF-8", "ja"), true},
      {"LANGUAGE=ja, LANG=C.UTF-8", Locale("", "", "C.UTF-8", "ja"), true},
      {"LANGUAGE=ja, LANG=C", Locale("", "", "C", "ja"), false},
      {"LC_ALL=C over LANG=ja_JP.UTF-8", Locale("C", "", "ja_JP.UTF-8"), false},
      {"LC_MESSAGES=ja_JP.UTF-8 over LANG=C", Locale("", "ja_JP.UTF-8", "C"), true},
  };
  ScratchDir dir;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    RunOptions options;
    options.environment = t.environment;
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"-x"}, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(t.japanese ? kJapanese : kEnglish, run.err);
    // Every program: the same choice.
    for (const char* program : {ZELVORIN_INFO_PATH, ZELVORIN_PACK_PATH, ZELVORIN_PATCH_PATH,
                                ZELVORIN_CONVERT_PATH}) {
      if (std::string(program).empty()) continue;  // not built
      SCOPED_TRACE(program);
      RunResult other = RunProgram(dir.path(), program, {"-x"}, options);
      EXPECT_EQ(1, other.exitStatus);
      EXPECT_EQ(t.japanese, other.err.find(": 無効なオプションです -- 'x'\n") != std::string::npos);
      EXPECT_EQ(!t.japanese, other.err.find(": invalid option -- 'x'\n") != std::string::npos);
    }
  }
  // On a terminal, the Japanese line and then the message in Japanese.
  if (OnWindows()) return;
  RunOptions options;
  options.stderrToTerminal = true;
  options.environment = Locale("", "", "ja_JP.UTF-8");
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {"none.d88"}, options);
  EXPECT_EQ(1, run.exitStatus);
  EXPECT_EQ(std::string(kOpenFailureUtf8) +
                "zelvorin: none.d88 を開けません: ファイルやディレクトリがありません\n",
            run.err);
}

bool IsUtf8(const std::string& text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    int length = DecodeUtf8(p + i, &c);
    if (length == 0) return false;
    i += static_cast<size_t>(length);
  }
  return true;
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A usage error that names what was given says it whole, in either
// language, however many bytes the names and the translation take: the
// whole sentence, every name whole, valid UTF-8, and the line after it.
TEST(MessagesTest, LongReasonsAreWhole) {
  ScratchDir dir;
  WriteFile(dir / "s.d88", Build(StandardDisk()));
  const std::string kLong = Repeat("ゲーム", 25) + "x";  // 226 bytes, one name
  ASSERT_TRUE(MakeDirectory(dir / kLong));
  ASSERT_EQ(0, RunProgram(dir / kLong, ZELVORIN_PATH, {"-q", "../s.d88"}).exitStatus);
  const std::string kOption = "--" + Repeat("ゲーム", 26);
  const std::string kLongOption = "--" + Repeat("ゲーム", 450);  // 4052 bytes
  // Shown as \x01 each: 32,000 bytes, two paths' worth of escapes.
  const std::string kControlOption = "--" + Repeat("\x01", 8000);
  const std::string kControlShown = "--" + Repeat("\\x01", 8000);
  const std::string kFile = kLong + "/DRIVER1.BIN";
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string english;
    std::string japanese;
  };
  std::vector<Case> cases = {
      {"pack, OUT a file it reads",
       ZELVORIN_PACK_PATH,
       {"-d", kLong, "-o", kFile, "s.d88"},
       "'" + kFile + "' is one of the files to put back (" + kFile +
           "): the pack never changes its input",
       "'" + kFile + "' は書き戻すファイルの 1 つ (" + kFile +
           ") です。書き戻しで入力を書き換えることはありません"},
      {"zelvorin, an unknown option",
       ZELVORIN_PATH,
       {kOption, "s.d88"},
       "unrecognized option '" + kOption + "'",
       "'" + kOption + "' は不明なオプションです"},
      {"zelvorin-info, an unknown option",
       ZELVORIN_INFO_PATH,
       {kOption, "s.d88"},
       "unrecognized option '" + kOption + "'",
       "'" + kOption + "' は不明なオプションです"},
      {"zelvorin-info, an invalid image number of 4 KB",
       ZELVORIN_INFO_PATH,
       {"-i", kLongOption, "s.d88"},
       "invalid image number '" + kLongOption + "'",
       "イメージ番号 '" + kLongOption + "' が正しくありません"},
      {"zelvorin, an unknown option of 4 KB",
       ZELVORIN_PATH,
       {kLongOption, "s.d88"},
       "unrecognized option '" + kLongOption + "'",
       "'" + kLongOption + "' は不明なオプションです"},
      {"zelvorin, an unknown option of 8,000 control characters",
       ZELVORIN_PATH,
       {kControlOption, "s.d88"},
       "unrecognized option '" + kControlShown + "'",
       "'" + kControlShown + "' は不明なオプションです"},
  };
  if (!std::string(ZELVORIN_PATCH_PATH).empty()) {
    cases.push_back({"--create, OUT a file it reads",
                     ZELVORIN_PATCH_PATH,
                     {"--create", "-d", kLong, "-o", kFile, "s.d88"},
                     "'" + kFile + "' is one of the edited files (" + kFile +
                         "): the patch never changes its input",
                     "'" + kFile + "' は編集したファイルの 1 つ (" + kFile +
                         ") です。パッチで入力を書き換えることはありません"});
  }
  for (const Case& t : cases) {
    for (bool japanese : {false, true}) {
      if (japanese && !ZELVORIN_CATALOGS) continue;  // English only
      SCOPED_TRACE(std::string(t.what) + (japanese ? ", Japanese" : ", English"));
      RunOptions options;
      options.environment = japanese ? Locale("", "", "C.UTF-8", "ja") : Locale("", "", "C");
      RunResult run = RunProgram(dir.path(), t.program, t.args, options);
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("", run.out);
      const std::string name = t.program.substr(t.program.find_last_of("/\\") + 1);
      const std::string program = name.substr(0, name.find(".exe"));
      const std::string line = "\n" + program + ": " + (japanese ? t.japanese : t.english) + "\n";
      const std::string more = japanese ? "詳しくは '" + program + " --help' を実行してください。\n"
                                        : "Try '" + program + " --help' for more information.\n";
      EXPECT_NE(std::string::npos, run.err.find(line + more)) << run.err;
      EXPECT_EQ(run.err.size(), run.err.find(line + more) + line.size() + more.size());
      EXPECT_TRUE(IsUtf8(run.err));
    }
  }
}

// A patch that cannot be opened is named whole, however long its name,
// and the reason follows it.
TEST(MessagesTest, AnUnopenedPatchIsNamedWhole) {
  if (std::string(ZELVORIN_PATCH_PATH).empty()) GTEST_SKIP() << "built without zlib";
  ScratchDir dir;
  std::string path;
  for (int i = 0; i < 12; ++i) path += Repeat("ゲーム", 20) + "/";  // 2,172 bytes
  path += "x.zip";
  for (bool japanese : {false, true}) {
    if (japanese && !ZELVORIN_CATALOGS) continue;  // English only
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    RunOptions options;
    options.environment = japanese ? Locale("", "", "C.UTF-8", "ja") : Locale("", "", "C");
    RunResult run = RunProgram(dir.path(), ZELVORIN_PATCH_PATH, {"--list", path}, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ(japanese ? "zelvorin-patch: " + path + " を開けません: ファイルやディレクトリがありません\n"
                       : "zelvorin-patch: cannot open " + path + ": No such file or directory\n",
              run.err);
  }
}

// "/?" alone asks for help on Windows, where '?' is in no file name; on
// POSIX it is a path like any other.
TEST(MessagesTest, QuestionMarkAlone) {
  ScratchDir dir;
  for (const char* program :
       {ZELVORIN_PATH, ZELVORIN_INFO_PATH, ZELVORIN_PACK_PATH, ZELVORIN_PATCH_PATH}) {
    if (std::string(program).empty()) continue;  // not built
    SCOPED_TRACE(program);
    RunResult help = RunProgram(dir.path(), program, {"--help"});
    RunResult asked = RunProgram(dir.path(), program, {"/?"});
    if (OnWindows()) {
      EXPECT_EQ(0, asked.exitStatus);
      EXPECT_EQ(help.out, asked.out);
      EXPECT_EQ("", asked.err);
    } else {
      EXPECT_EQ(1, asked.exitStatus);
      EXPECT_EQ("", asked.out);
    }
    // Not alone, it is no option on either system.
    RunResult withMore = RunProgram(dir.path(), program, {"/?", "x.d88"});
    EXPECT_NE(0, withMore.exitStatus);
    EXPECT_EQ("", withMore.out);
  }
  if (!OnWindows()) {
    EXPECT_EQ(std::string(kOpenFailure) + "zelvorin: cannot open /?: No such file or directory\n",
              RunProgram(dir.path(), ZELVORIN_PATH, {"/?"}).err);
  }
}

}  // namespace
