// The built-in catalogs: a catalog made by msgfmt from
// common/translation_test.po, in both byte orders, with its plural
// formula compiled; and the reader given broken bytes.
#include "common/translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/message_catalog.h"

// The test catalogs (cmake/embed-catalogs.cmake): little-endian, then
// big-endian; none in a build without msgfmt.
const BuiltInCatalog* TestCatalogs(int* count);

namespace {

class CatalogTest : public testing::Test {
 protected:
  void SetUp() override {
    catalogs_ = TestCatalogs(&count_);
    if (count_ == 0) GTEST_SKIP() << "built without gettext's msgfmt: no catalogs";
    ASSERT_EQ(2, count_);
  }
  const BuiltInCatalog* catalogs_ = nullptr;
  int count_ = 0;
};

TEST_F(CatalogTest, TranslatesWhatTheCatalogHolds) {
  for (int i = 0; i < count_; ++i) {
    SCOPED_TRACE(i == 0 ? "little-endian" : "big-endian");
    Translator translator(&catalogs_[i]);
    EXPECT_STREQ("Cześć", translator.Translate("Hello"));
    EXPECT_STREQ("Pierwszy", translator.Translate("A, the first in order"));
    EXPECT_STREQ("Ostatni", translator.Translate("Zzz, the last in order"));
    // Left in English: untranslated, fuzzy, unknown, a key's prefix, the header.
    EXPECT_STREQ("Untranslated", translator.Translate("Untranslated"));
    EXPECT_STREQ("Fuzzy", translator.Translate("Fuzzy"));
    EXPECT_STREQ("Goodbye", translator.Translate("Goodbye"));
    EXPECT_STREQ("Hell", translator.Translate("Hell"));
    EXPECT_STREQ("", translator.Translate(""));
  }
}

// The catalog's formula picks the form: 1, 2-4 and 22-24 but not 12-14,
// and the rest.
TEST_F(CatalogTest, PluralFormsByTheCatalogsFormula) {
  struct Case {
    unsigned long n;
    const char* want;
  } cases[] = {
      {0, "%lu sektorów"},  {1, "%lu sektor"},    {2, "%lu sektory"},   {4, "%lu sektory"},
      {5, "%lu sektorów"},  {11, "%lu sektorów"}, {12, "%lu sektorów"}, {14, "%lu sektorów"},
      {21, "%lu sektorów"}, {22, "%lu sektory"},  {24, "%lu sektory"},  {25, "%lu sektorów"},
      {112, "%lu sektorów"}, {122, "%lu sektory"},
  };
  for (int i = 0; i < count_; ++i) {
    Translator translator(&catalogs_[i]);
    for (const Case& t : cases) {
      SCOPED_TRACE(t.n);
      EXPECT_STREQ(t.want, translator.TranslatePlural("%lu sector", "%lu sectors", t.n));
    }
    EXPECT_STREQ("%lu things", translator.TranslatePlural("%lu thing", "%lu things", 3));
  }
}

// A formula that gives no form of the catalog's (a catalog's own fault)
// falls back to its first form, never past its forms.
TEST_F(CatalogTest, AFormulaOutOfRangeGivesTheFirstForm) {
  for (int (*formula)(unsigned long) : {+[](unsigned long) { return 3; },
                                        +[](unsigned long) { return -1; }}) {
    BuiltInCatalog broken = catalogs_[0];
    broken.plural = formula;
    EXPECT_STREQ("%lu sektor",
                 Translator(&broken).TranslatePlural("%lu sector", "%lu sectors", 5));
  }
}

TEST(TranslatorTest, EnglishWithNoCatalog) {
  Translator english(nullptr);
  EXPECT_STREQ("Hello", english.Translate("Hello"));
  EXPECT_STREQ("%lu sectors", english.TranslatePlural("%lu sector", "%lu sectors", 0));
  EXPECT_STREQ("%lu sector", english.TranslatePlural("%lu sector", "%lu sectors", 1));
  EXPECT_STREQ("%lu sectors", english.TranslatePlural("%lu sector", "%lu sectors", 2));
}

// A catalog cut short anywhere, or with an offset out of bounds or a
// wrong magic number, finds nothing it should not, and reads nothing
// beyond its end (the sanitizers watch).
TEST_F(CatalogTest, BrokenBytes) {
  std::vector<unsigned char> whole(catalogs_[0].bytes, catalogs_[0].bytes + catalogs_[0].size);
  // Read as cut short at every length, from the whole catalog's bytes: the
  // entry is found exactly when its translation and the NUL after it lie
  // within, and nothing past the length is ever read.
  const std::vector<unsigned char> translation = {'C', 'z', 'e', 0xC5, 0x9B, 0xC4, 0x87, 0};
  const size_t needed =
      std::search(whole.begin(), whole.end(), translation.begin(), translation.end()) -
      whole.begin() + translation.size();
  ASSERT_LT(needed, whole.size() + 1);
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE(length);
    const char* found = MessageCatalog(whole.data(), length).Find("Hello");
    EXPECT_EQ(length >= needed, found != nullptr);
    if (found != nullptr) {
      EXPECT_STREQ("Cześć", found);
    }
  }
  EXPECT_STREQ("Cześć", MessageCatalog(whole.data(), whole.size()).Find("Hello"));

  // Major revisions 0 and 1 share the layout; 2 is another (the high half
  // of the little-endian word at byte 4).
  std::vector<unsigned char> revision = whole;
  revision[6] = 1;
  EXPECT_STREQ("Cześć", MessageCatalog(revision.data(), revision.size()).Find("Hello"));
  revision[6] = 2;
  EXPECT_EQ(nullptr, MessageCatalog(revision.data(), revision.size()).Find("Hello"));

  std::vector<unsigned char> wrongMagic = whole;
  wrongMagic[0] ^= 1;
  EXPECT_EQ(nullptr, MessageCatalog(wrongMagic.data(), wrongMagic.size()).Find("Hello"));
  // The translations' table (its offset at byte 16) pointing past the end.
  std::vector<unsigned char> farTable = whole;
  farTable[16] = farTable[17] = farTable[18] = farTable[19] = 0xFF;
  EXPECT_EQ(nullptr, MessageCatalog(farTable.data(), farTable.size()).Find("Hello"));
  // A string's length reaching past the end: every translation's entry.
  std::vector<unsigned char> longString = whole;
  uint32_t table = uint32_t{whole[16]} | uint32_t{whole[17]} << 8 | uint32_t{whole[18]} << 16 |
                   uint32_t{whole[19]} << 24;
  uint32_t count = uint32_t{whole[8]};
  for (uint32_t i = 0; i < count; ++i) longString[table + 8 * i + 2] = 0x7F;
  EXPECT_EQ(nullptr, MessageCatalog(longString.data(), longString.size()).Find("Hello"));
  EXPECT_EQ(nullptr, MessageCatalog(nullptr, 0).Find("Hello"));
}

}  // namespace
