/*
 * Checks the escaping of echoed names at two levels: ShownName called directly, and the built
 * programs run with a path full of control characters, whose standard error is then searched for
 * the escaped and the raw forms.
 */
#include "common/shown_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"

namespace {

// The cases sit on both sides of each boundary, such as 0x1F against 0x20 and U+009F against
// U+00A0. In "\xE3\x83\x1B" the third byte is no continuation byte, so decoding fails, 0xE3 and
// 0x83 pass through one at a time, and 0x1B is then escaped on its own.
TEST(ShownNameTest, ControlCharactersEscapedOtherBytesAsGiven) {
  const struct {
    const char* what;
    const char* name;
    const char* shown;
  } kCases[] = {
      {"plain", "disk.d88", "disk.d88"},
      {"ESC of a terminal sequence", "a\x1B[2Jb", "a\\x1B[2Jb"},
      {"BEL", "a\x07", "a\\x07"},
      {"newline", "a\nb", "a\\x0Ab"},
      {"the last C0", "\x1F", "\\x1F"},
      {"space, the first that is not", " ", " "},
      {"DEL", "a\x7F", "a\\x7F"},
      {"U+0080, the first C1", "\xC2\x80", "\\xC2\\x80"},
      {"U+009B (CSI), both its bytes", "a\xC2\x9B" "b", "a\\xC2\\x9Bb"},
      {"U+009F, the last C1", "\xC2\x9F", "\\xC2\\x9F"},
      {"U+00A0 stays", "\xC2\xA0", "\xC2\xA0"},
      {"UTF-8 Japanese stays", "\xE3\x83\x87.d88", "\xE3\x83\x87.d88"},
      {"Shift_JIS bytes 0x81-0x9F are no C1", "\x83Q\x81[\x83\x80.d88", "\x83Q\x81[\x83\x80.d88"},
      {"a lone 0x9B byte stays", "\x9B", "\x9B"},
      {"a control after a broken sequence", "\xE3\x83\x1B", "\xE3\x83\\x1B"},
      {"backslash stays", "a\\b", "a\\b"},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(std::string(t.shown), ShownName(t.name).text());
  }
}

TEST(ShownNameTest, LongestPathFitsEscapedWhole) {
  // Each byte grows to four characters, so the result needs 4 * (kMaxPath - 1) bytes and a NUL,
  // within the buffer's 4 * kMaxPath + 1. A shorter result would mean that TextWriter had cut it.
  std::string name(platform::kMaxPath - 1, '\x01');
  EXPECT_EQ(4u * name.size(), std::string(ShownName(name.c_str()).text()).size());
}

}  // namespace

namespace {

using testsupport::RunProgram;
using testsupport::RunResult;

// Every program names a path it was given as ShownName shows it: no
// control character of the name reaches the terminal.
TEST(ShownNameTest, EveryProgramEchoesAPathEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names cannot hold control characters";
#else
  const std::string name = "no\x1b[2J\x07\n\xc2\x9b.d88";
  const std::string shown = "no\\x1B[2J\\x07\\x0A\\xC2\\x9B.d88";
  // The test creates none of the named files, so each run is expected to fail with a message that
  // holds the path.
  testsupport::ScratchDir dir;
  const struct {
    const char* program;
    std::vector<std::string> args;
  } kCases[] = {
      {ZELVORIN_PATH, {name}},
      {ZELVORIN_PATH, {"-d", name + "/x", "-t", name}},
      {ZELVORIN_INFO_PATH, {name}},
      {ZELVORIN_PACK_PATH, {"-n", name}},
      {ZELVORIN_PATCH_PATH, {"--apply", "-n", name, "c.d88"}},
      {ZELVORIN_CONVERT_PATH, {name, "out.2d"}},
      {ZELVORIN_CONVERT_PATH, {"a.d88", "b.2d", name}},  // a usage error echoes it too
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(std::string(t.program) + " " + t.args[0]);
    RunResult result = RunProgram(dir.path(), t.program, t.args);
    EXPECT_NE(0, result.exitStatus);
    EXPECT_NE(std::string::npos, result.err.find(shown)) << result.err;
    // Line feeds are not searched for, because messages contain their own.
    EXPECT_EQ(std::string::npos, result.err.find_first_of("\x1b\x07")) << result.err;
    // The pair is sought, not 0x9B alone, which can be a continuation byte of an ordinary
    // character in a translated message.
    EXPECT_EQ(std::string::npos, result.err.find("\xc2\x9b")) << result.err;
  }
#endif
}

}  // namespace
