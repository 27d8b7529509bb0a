// Where TextWriter cuts a text that does not fit: at the buffer's end, but
// never inside a UTF-8 character, and nothing after the cut.
#include "common/text_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "ab" and then a character of 2, 3 or 4 bytes: each buffer from one that
// holds it whole (the NUL after it) down to one that holds "ab" alone.
TEST(TextWriterTest, CutsAtACharactersEdge) {
  struct Case {
    const char* character;
    int size;  // of the buffer, its NUL included
    const char* text;
  };
  const Case kCases[] = {
      {"\xC3\xA9", 5, "ab\xC3\xA9"},  // é
      {"\xC3\xA9", 4, "ab"},
      {"\xE3\x81\x82", 6, "ab\xE3\x81\x82"},  // あ
      {"\xE3\x81\x82", 5, "ab"},
      {"\xE3\x81\x82", 4, "ab"},
      {"\xE3\x81\x82", 3, "ab"},
      {"\xF0\x9F\x92\xBE", 7, "ab\xF0\x9F\x92\xBE"},  // a floppy disk
      {"\xF0\x9F\x92\xBE", 6, "ab"},
      {"\xF0\x9F\x92\xBE", 4, "ab"},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(std::string(t.character) + " in " + std::to_string(t.size));
    char text[8];
    std::memset(text, 'x', sizeof text);
    TextWriter writer(text, t.size);
    writer.Add("ab%s", t.character);
    EXPECT_STREQ(t.text, text);
    EXPECT_EQ(static_cast<int>(std::strlen(t.text)), writer.Length());
    // Nothing comes after a cut, though it would fit where the character was.
    writer.Add("c");
    EXPECT_STREQ(t.text, text);
    EXPECT_EQ('x', text[t.size]);
  }
  // Added after other text, a character that does not fit is cut there,
  // and nothing is written past the buffer.
  char after[8];
  std::memset(after, 'x', sizeof after);
  TextWriter second(after, 5);
  second.Add("ab");
  second.Add("%s", "\xE3\x81\x82");
  EXPECT_STREQ("ab", after);
  EXPECT_EQ(std::string(3, 'x'), std::string(after + 5, 3));
  // A first character that does not fit leaves nothing.
  char text[4];
  TextWriter first(text, 3);
  first.Add("%s", "\xE3\x81\x82");
  EXPECT_STREQ("", text);
  EXPECT_EQ(0, first.Length());
}

// Text added a byte at a time (AddShown) is cut at a character's edge too,
// and one filled exactly is not cut; bytes that are no UTF-8 (Shift_JIS)
// are kept as they are.
TEST(TextWriterTest, CutsWhatIsAddedByteByByte) {
  char text[8];
  TextWriter cut(text, 6);
  cut.AddShown("\xE3\x81\x82\xE3\x81\x84", false);  // あい
  EXPECT_STREQ("\xE3\x81\x82", text);
  EXPECT_EQ(3, cut.Length());

  TextWriter exact(text, 7);
  exact.AddShown("\xE3\x81\x82\xE3\x81\x84", false);
  EXPECT_STREQ("\xE3\x81\x82\xE3\x81\x84", text);
  exact.Add("%s", "");
  EXPECT_STREQ("\xE3\x81\x82\xE3\x81\x84", text);

  TextWriter shiftJis(text, 4);
  shiftJis.Add("%s", "a\x83Q\x81[");  // a, then ゲー in Shift_JIS
  EXPECT_STREQ("a\x83Q", text);
}

}  // namespace
