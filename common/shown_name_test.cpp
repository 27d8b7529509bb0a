#include "common/shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
  std::string name(platform::kMaxPath - 1, '\x01');
  EXPECT_EQ(4u * name.size(), std::string(ShownName(name.c_str()).text()).size());
}

}  // namespace
