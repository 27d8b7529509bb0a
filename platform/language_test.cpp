// The rule that picks the language of messages, fed in memory: the
// environment a person or a script sets, and the Windows UI language.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// ChooseLanguage answers with an index into this array, so the constants below must follow its
// order, and the count that Table passes must stay its length.
const char* const kCatalogs[] = {"de", "ja"};
constexpr int kGerman = 0, kJapanese = 1, kEnglish = -1;

// Each row runs the whole rule on names alone, so no locale has to exist on the machine. The near
// misses pin single steps: "UTF-80" has matched all of "utf8" when the "0" comes and is refused,
// "UTF" ends with the "8" still wanted, and "jam_JM" begins with "ja" but goes on with "m", not
// "_", "-" or its end.
TEST(ChooseLanguageTest, Table) {
  struct Case {
    const char* what;
    // Rows fill this by position, so the order of LocaleFacts's fields matters. An empty string
    // and nullptr both count as unset; the UI language is looked at only when the first three are
    // unset.
    platform::LocaleFacts facts;  // LC_ALL, LC_MESSAGES, LANG, LANGUAGE, UI language
    int catalog;
    // Checked apart from the catalog because English comes with either value: "C.UTF-8" gives -1
    // and true, plain "C" gives -1 and false.
    bool utf8;
  } cases[] = {
      {"LANG ja_JP.UTF-8", {"", "", "ja_JP.UTF-8", "", nullptr}, kJapanese, true},
      {"LANG C", {"", "", "C", "", nullptr}, kEnglish, false},
      {"LANG ja_JP.eucJP", {"", "", "ja_JP.eucJP", "", nullptr}, kEnglish, false},
      {"nothing set", {nullptr, nullptr, nullptr, nullptr, nullptr}, kEnglish, false},
      {"LANGUAGE ja, LANG en_US.UTF-8", {"", "", "en_US.UTF-8", "ja", nullptr}, kJapanese, true},
      {"LANGUAGE ja, LANG C.UTF-8", {"", "", "C.UTF-8", "ja", nullptr}, kJapanese, true},
      {"LANGUAGE ja, LANG C", {"", "", "C", "ja", nullptr}, kEnglish, false},
      {"LANGUAGE ja, LANG POSIX", {"", "", "POSIX", "ja", nullptr}, kEnglish, false},
      {"LANGUAGE ja, nothing else", {"", "", "", "ja", nullptr}, kEnglish, false},
      {"LANG ja_JP, no codeset (EUC-JP)", {"", "", "ja_JP", "", nullptr}, kEnglish, false},
      {"LANGUAGE ja, LANG ja_JP", {"", "", "ja_JP", "ja", nullptr}, kEnglish, false},
      {"LANG C.UTF-8", {"", "", "C.UTF-8", "", nullptr}, kEnglish, true},
      {"LANG ja_JP.utf8", {"", "", "ja_JP.utf8", "", nullptr}, kJapanese, true},
      {"LANG ja_JP.Utf_8 with a modifier", {"", "", "ja_JP.Utf_8@x", "", nullptr}, kJapanese,
       true},
      {"a codeset that only begins as UTF-8", {"", "", "ja_JP.UTF-80", "", nullptr}, kEnglish,
       false},
      {"a codeset shorter than UTF-8", {"", "", "ja_JP.UTF", "", nullptr}, kEnglish, false},
      {"a codeset as long as utf8", {"", "", "ja_JP.SJIS", "", nullptr}, kEnglish, false},
      {"LANG ja.UTF-8", {"", "", "ja.UTF-8", "", nullptr}, kJapanese, true},
      {"LANG jam_JM.UTF-8 is not Japanese", {"", "", "jam_JM.UTF-8", "", nullptr}, kEnglish,
       true},
      {"a locale not installed anywhere", {"", "", "ja_XX.UTF-8", "", nullptr}, kJapanese, true},
      {"LC_ALL over LC_MESSAGES and LANG",
       {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", "", nullptr}, kEnglish, false},
      {"LC_MESSAGES over LANG", {"", "ja_JP.UTF-8", "C", "", nullptr}, kJapanese, true},
      {"LC_MESSAGES C over LANG", {"", "C", "ja_JP.UTF-8", "ja", nullptr}, kEnglish, false},
      {"LANGUAGE over the locale's language", {"", "", "ja_JP.UTF-8", "de", nullptr}, kGerman,
       true},
      {"LANGUAGE's first with a catalog", {"", "", "C.UTF-8", "fr:ja_JP:de", nullptr}, kJapanese,
       true},
      {"LANGUAGE's en before ja", {"", "", "ja_JP.UTF-8", "en:ja", nullptr}, kEnglish, true},
      {"LANGUAGE en_GB before ja", {"", "", "ja_JP.UTF-8", "en_GB:ja", nullptr}, kEnglish, true},
      {"LANGUAGE with none of the catalogs", {"", "", "ja_JP.UTF-8", "fr:it", nullptr}, kEnglish,
       true},
      {"LANGUAGE with an empty entry", {"", "", "C.UTF-8", "::ja", nullptr}, kJapanese, true},
      {"LANGUAGE's last entry", {"", "", "C.UTF-8", "fr:ja", nullptr}, kJapanese, true},
      {"a long locale name",
       {"", "", "ja_JP_with_a_territory_name_longer_than_any_buffer_made_for_it.UTF-8", "",
        nullptr},
       kJapanese, true},
      // Windows with no variable set and a console: the UI language.
      {"UI language ja-JP", {"", "", "", "", "ja-JP"}, kJapanese, true},
      {"UI language en-US", {"", "", "", "", "en-US"}, kEnglish, true},
      {"UI language en-US, LANGUAGE ja", {"", "", "", "ja", "en-US"}, kJapanese, true},
      {"a variable set goes first", {"", "", "C", "", "ja-JP"}, kEnglish, false},
  };
  for (const auto& t : cases) {
    // Names the row in a failure's message, since the checks below are the same lines for every
    // row.
    SCOPED_TRACE(t.what);
    platform::LanguageChoice choice = platform::ChooseLanguage(t.facts, kCatalogs, 2);
    // EXPECT rather than ASSERT, so that a row that fails does not keep the later ones from
    // running.
    EXPECT_EQ(t.catalog, choice.catalog);
    EXPECT_EQ(t.utf8, choice.utf8);
  }
}

// A build with no catalogs speaks English, whatever is asked.
TEST(ChooseLanguageTest, NoCatalogs) {
  // With a count of 0 the loop over catalogs never runs, so the null array is not read. LANGUAGE's
  // "ja" then matches nothing and the list's end gives English.
  platform::LanguageChoice choice =
      platform::ChooseLanguage({"", "", "ja_JP.UTF-8", "ja", nullptr}, nullptr, 0);
  EXPECT_EQ(-1, choice.catalog);
  // The codeset alone decides this: "ja_JP.UTF-8" permits UTF-8 text even though no catalog was
  // found.
  EXPECT_TRUE(choice.utf8);
}

}  // namespace
