// The datafile's names, their checks and its text, in memory: on every
// system, with names that no Windows file can have.
#include "info/datafile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

// Runs tables of literal names through NamesOf, CheckName and AddShownDatName, and a small list of
// paths through FindDuplicateGames, and compares every result exactly. The last test is the one
// that touches the disk: it calls WriteDatHeader, WriteDatGame and WriteDatEnd in the order a
// document needs, closes the scratch file and reads it back. The tests share no state; Duplicates
// carries the callback's calls within one of them.
TEST(DatafileTest, Names) {
  struct Case {
    const char* path;
    const char* rom;
    const char* game;
  };
  const Case kCases[] = {
      {"disk.d88", "disk.d88", "disk"},
      {"dir/sub/disk.d88", "disk.d88", "disk"},
      {"x.y/disk", "disk", "disk"},  // a dot in a directory is no extension
      {"disk.tar.d88", "disk.tar.d88", "disk.tar"},
      {".d88", ".d88", ".d88"},  // a name that starts with its only dot
      {"dir/.hidden.d88", ".hidden.d88", ".hidden"},
      {"disk.", "disk.", "disk"},
      {"-", "-", "-"},
      {"dir/", "", ""},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.path);
    DatNames names = NamesOf(t.path);
    EXPECT_EQ(t.rom, std::string(names.rom));
    // The game name has no terminator of its own: rom runs on into the extension, so the length
    // has to be given. For "disk.d88" gameLength is 4 of 8 bytes, for "disk.tar.d88" 8 of 12. rom
    // points into t.path, which must outlive it.
    EXPECT_EQ(t.game, std::string(names.rom, names.gameLength));
  }
  // Windows splits at a backslash and after a drive too; elsewhere they are
  // bytes of the name.
  const Case kBackslash = {"dir\\disk.d88", OnWindows() ? "disk.d88" : "dir\\disk.d88",
                           OnWindows() ? "disk" : "dir\\disk"};
  const Case kDrive = {"C:disk.d88", OnWindows() ? "disk.d88" : "C:disk.d88",
                       OnWindows() ? "disk" : "C:disk"};
  for (const Case& t : {kBackslash, kDrive}) {
    SCOPED_TRACE(t.path);
    DatNames names = NamesOf(t.path);
    EXPECT_EQ(t.rom, std::string(names.rom));
    EXPECT_EQ(t.game, std::string(names.rom, names.gameLength));
  }
}

// Each limit of UTF-8 and of the refused characters on both sides.
TEST(DatafileTest, CheckName) {
  struct Case {
    const char* what;
    const char* name;
    NameFault want;
  };
  // A \x escape takes every hex digit that follows, so text after one must start with another
  // character, such as the 'z' in "\xE3\x83z". Limits come in pairs: ED 9F BF is U+D7FF and the
  // next value, ED A0 80, is the first surrogate; F4 8F BF BF is U+10FFFF and F4 90 80 80 is one
  // past it. The row "\x01\xFF" wants kNotUtf8 although the control character comes first, so a
  // whole name must be valid UTF-8 before its characters are judged.
  const Case kCases[] = {
      {"empty", "", NameFault::kEmpty},
      {"ASCII", "Disk 1 (side A).d88", NameFault::kNone},
      {"XML's own characters", "a&b<c>\"d'e", NameFault::kNone},
      {"U+0001", "a\x01", NameFault::kControl},
      {"U+001F", "a\x1F", NameFault::kControl},
      {"U+0020", "a\x20", NameFault::kNone},
      {"U+007E", "a\x7E", NameFault::kNone},
      {"U+007F", "a\x7F", NameFault::kControl},
      {"U+0080", "a\xC2\x80", NameFault::kControl},
      {"U+009F", "a\xC2\x9F", NameFault::kControl},
      {"U+00A0", "a\xC2\xA0", NameFault::kNone},
      {"Japanese", "\xE3\x83\x87\xE3\x82\xA3\xE3\x82\xB9\xE3\x82\xAF", NameFault::kNone},
      {"U+D7FF", "\xED\x9F\xBF", NameFault::kNone},
      {"U+D800, a surrogate", "\xED\xA0\x80", NameFault::kNotUtf8},
      {"U+DFFF, a surrogate", "\xED\xBF\xBF", NameFault::kNotUtf8},
      {"U+E000", "\xEE\x80\x80", NameFault::kNone},
      {"U+FFFD", "\xEF\xBF\xBD", NameFault::kNone},
      {"U+FFFE", "\xEF\xBF\xBE", NameFault::kNoncharacter},
      {"U+FFFF", "\xEF\xBF\xBF", NameFault::kNoncharacter},
      {"U+10000", "\xF0\x90\x80\x80", NameFault::kNone},
      {"U+40001, whose low bits look like U+0001", "\xF1\x80\x80\x81", NameFault::kNone},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", NameFault::kNone},
      {"past U+10FFFF", "\xF4\x90\x80\x80", NameFault::kNotUtf8},
      {"F5 lead byte", "\xF5\x80\x80\x80", NameFault::kNotUtf8},
      {"overlong 2 bytes (C1)", "\xC1\xBF", NameFault::kNotUtf8},
      {"overlong 2 bytes (C0)", "\xC0\x80", NameFault::kNotUtf8},
      {"overlong 3 bytes", "\xE0\x9F\xBF", NameFault::kNotUtf8},
      {"shortest 3 bytes", "\xE0\xA0\x80", NameFault::kNone},
      {"overlong 4 bytes", "\xF0\x8F\xBF\xBF", NameFault::kNotUtf8},
      {"stray continuation byte", "a\x80", NameFault::kNotUtf8},
      {"Shift_JIS", "\x83\x66\x83\x42\x83\x58\x83\x4E", NameFault::kNotUtf8},
      {"Latin-1", "caf\xE9.d88", NameFault::kNotUtf8},
      {"cut at the end", "a\xE3\x83", NameFault::kNotUtf8},
      {"continuation missing inside", "\xE3\x83z", NameFault::kNotUtf8},
      {"not UTF-8 after a control character", "\x01\xFF", NameFault::kNotUtf8},
      {"control, then a noncharacter", "\x01\xEF\xBF\xBF", NameFault::kControl},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    // Compared as ints, so that a mismatch prints the enumerator's number: 2 is kNotUtf8, for
    // example. RefuseName picks its message by the same numbers.
    EXPECT_EQ(static_cast<int>(t.want), static_cast<int>(CheckName(t.name)));
  }
}

// A name's own backslash is not doubled, so the shown text is for people to read: it cannot always
// be turned back into the bytes it came from.
TEST(DatafileTest, ShownName) {
  // First the bytes given, then the text wanted, where "\\x" is a real backslash and an x.
  const std::pair<const char*, const char*> kCases[] = {
      {"plain/disk.d88", "plain/disk.d88"},
      {"a\x01z", "a\\x01z"},
      {"a\x7Fz", "a\\x7Fz"},
      {"a\xC2\x85z", "a\\xC2\\x85z"},            // U+0085, both its bytes
      {"a\xC2\xA0z", "a\xC2\xA0z"},              // U+00A0 stays
      {"caf\xE9.d88", "caf\\xE9.d88"},           // one byte that starts no sequence
      {"a\xE3\x83z", "a\\xE3\\x83z"},            // a sequence cut short
      {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},       // U+FFFE
      {"\xE3\x83\x87.d88", "\xE3\x83\x87.d88"},  // valid Japanese stays
      {"back\\slash", "back\\slash"},
  };
  for (const auto& t : kCases) {
    SCOPED_TRACE(t.second);
    // A byte becomes at most four characters, and the longest text wanted here has 14, so nothing
    // is cut.
    char text[64];
    TextWriter writer(text, sizeof text);
    AddShownDatName(&writer, t.first);
    EXPECT_EQ(t.second, std::string(text));
  }
}

// Keeps the calls in the order they came, so that a test can check the grouping and not just the
// number. Note is static because FindDuplicateGames takes a plain function pointer; the object to
// fill comes back through context, which must therefore point to a Duplicates.
struct Duplicates {
  std::vector<std::pair<int, int>> found;
  static void Note(int first, int later, void* context) {
    static_cast<Duplicates*>(context)->found.push_back({first, later});
  }
};

TEST(DatafileTest, DuplicateGames) {
  // By index, the game "a" is at 1, 2 and 4, "b" at 0 and 5, and "-" at 8 and 9. A group of n
  // names makes n - 1 calls, so 2 + 1 + 1 = 4 are wanted.
  std::vector<std::string> names = {"b.d88", "x/a.d88", "a",     "ab.d88", "y/a.dsk",
                                    "b",     "a.b.d88", "A.d88", "-",      "-"};
  std::vector<char*> paths;
  // The pointers lead into the strings of names, which must not be changed or moved while paths is
  // in use.
  for (std::string& name : names) paths.push_back(&name[0]);
  std::vector<int> order(paths.size());
  Duplicates duplicates;
  EXPECT_EQ(4, FindDuplicateGames(paths.data(), static_cast<int>(paths.size()), order.data(),
                                  Duplicates::Note, &duplicates));
  // By name in byte order ("-", "a", "b"), each against the first that has
  // it; "ab", "a.b" and "A" are names of their own.
  EXPECT_EQ((std::vector<std::pair<int, int>>{{8, 9}, {1, 2}, {1, 4}, {0, 5}}), duplicates.found);
  // One container, or none, has nothing to compare with.
  duplicates.found.clear();
  EXPECT_EQ(0, FindDuplicateGames(paths.data(), 1, order.data(), Duplicates::Note, &duplicates));
  EXPECT_EQ(0, FindDuplicateGames(paths.data(), 0, nullptr, Duplicates::Note, &duplicates));
  EXPECT_TRUE(duplicates.found.empty());
}

// The whole text, byte for byte: XML's five special characters escaped
// in the game's name, its description and the rom's name.
TEST(DatafileTest, Text) {
  ScratchDir dir;
  const std::string path = dir / "datafile.xml";
  // Binary mode, since text mode on Windows would write each line end as two bytes and the
  // comparison would fail.
  std::FILE* out = OpenFile(path, "wb");
  ASSERT_NE(nullptr, out);
  // Arbitrary digits: WriteDatGame copies the digests it is given, so both games below show the
  // same ones despite their different sizes.
  platform::DigestText digests = {"0123abcd", "0123456789abcdef0123456789abcdef",
                                  "0123456789abcdef0123456789abcdef01234567", ""};
  // The angle brackets show that the version is escaped as well, not just the names.
  WriteDatHeader(out, "1.2<3>");
  // "dir/" must be gone from the output, and just ".d88" is cut for the game, which keeps its
  // inner dot: "e.f".
  WriteDatGame(out, "dir/a&b<c>\"d'e.f.d88", 348848, digests);
  WriteDatGame(out, "-", 0, digests);
  WriteDatEnd(out);
  // Closing writes out what stdio still holds, so it has to come before ReadFile; its result also
  // tells of a write that failed.
  ASSERT_EQ(0, std::fclose(out));
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n"
      "\t\t<name>zelvorin</name>\n"
      "\t\t<description>zelvorin-info --dat</description>\n"
      "\t\t<version>1.2&lt;3&gt;</version>\n"
      "\t\t<author>zelvorin-info</author>\n"
      "\t</header>\n"
      "\t<game name=\"a&amp;b&lt;c&gt;&quot;d&apos;e.f\">\n"
      "\t\t<description>a&amp;b&lt;c&gt;&quot;d&apos;e.f</description>\n"
      "\t\t<rom name=\"a&amp;b&lt;c&gt;&quot;d&apos;e.f.d88\" size=\"348848\" crc=\"0123abcd\" "
      "md5=\"0123456789abcdef0123456789abcdef\" "
      "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n"
      "\t</game>\n"
      "\t<game name=\"-\">\n"
      "\t\t<description>-</description>\n"
      "\t\t<rom name=\"-\" size=\"0\" crc=\"0123abcd\" md5=\"0123456789abcdef0123456789abcdef\" "
      "sha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n"
      "\t</game>\n"
      "</datafile>\n",
      Text(ReadFile(path)));
}

}  // namespace
