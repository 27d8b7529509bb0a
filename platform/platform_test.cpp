// The platform layer's pure helpers, in memory: how a word is quoted for
// the shell of the system the tests run on.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/system.h"

namespace {

TEST(QuoteForShellTest, Table) {
  struct Case {
    const char* text;
    const char* posix;    // sh
    const char* windows;  // cmd
  } cases[] = {
      {"disk.d88", "disk.d88", "disk.d88"},
      {"../dir/a-b_c+d@e:1,2=3%.d88", "../dir/a-b_c+d@e:1,2=3%.d88",
       "\"../dir/a-b_c+d@e:1,2=3%.d88\""},
      {"C:\\games\\disk.d88", "'C:\\games\\disk.d88'", "C:\\games\\disk.d88"},
      {"my disk.d88", "'my disk.d88'", "\"my disk.d88\""},
      {"my disk's.d88", "'my disk'\\''s.d88'", "\"my disk's.d88\""},
      {"'", "''\\'''", "\"'\""},
      {"", "''", "\"\""},
      {"a&b|c;d$e`f", "'a&b|c;d$e`f'", "\"a&b|c;d$e`f\""},
      {"*?[~", "'*?[~'", "\"*?[~\""},
      // Bytes beyond ASCII (UTF-8 ディスク) are left as they are.
      {"\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88",
       "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88",
       "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF.d88"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    char out[64];
    ASSERT_TRUE(platform::QuoteForShell(t.text, out, sizeof out));
    EXPECT_STREQ(testsupport::OnWindows() ? t.windows : t.posix, out);
  }
}

// The quoted word with its NUL fits exactly, or nothing is given.
TEST(QuoteForShellTest, SizeAtItsEdge) {
  const std::string want = testsupport::OnWindows() ? "\"a b\"" : "'a b'";
  char out[8] = "xxxxxxx";
  EXPECT_FALSE(platform::QuoteForShell("a b", out, static_cast<int>(want.size())));
  EXPECT_STREQ("", out);
  ASSERT_TRUE(platform::QuoteForShell("a b", out, static_cast<int>(want.size()) + 1));
  EXPECT_EQ(want, out);
  EXPECT_FALSE(platform::QuoteForShell("ab", out, 2));
  EXPECT_TRUE(platform::QuoteForShell("ab", out, 3));
  EXPECT_STREQ("ab", out);
}

// The system's null device is a device, and known as the null device;
// another device is not; a directory and nothing are what they are.
TEST(DescribeReplacedTest, TheNullDevice) {
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  struct Case {
    const char* path;
    platform::FileKind kind;
    bool nullDevice;
  };
  const bool windows = testsupport::OnWindows();
  std::vector<Case> cases = {
      {windows ? "NUL" : "/dev/null", platform::FileKind::kDevice, true},
      {".", platform::FileKind::kDirectory, false},
      {"no-such-name", platform::FileKind::kNothing, false},
  };
  if (!windows) cases.push_back({"/dev/zero", platform::FileKind::kDevice, false});
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    platform::ReplacedFile facts;
    ASSERT_TRUE(platform::DescribeReplaced(current, t.path, &facts));
    EXPECT_EQ(static_cast<int>(t.kind), static_cast<int>(facts.kind));
    EXPECT_EQ(t.nullDevice, facts.nullDevice);
    EXPECT_FALSE(facts.link);
  }
}

}  // namespace
