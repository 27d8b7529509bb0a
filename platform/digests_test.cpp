// The digests of every system's library: known answers, and the fixed pool
// of states that started Digests hold.
#include "platform/digests.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Digests;
using platform::DigestSet;
using platform::DigestText;

const unsigned char kAbc[] = {'a', 'b', 'c'};

class DigestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZELVORIN_DIGESTS) GTEST_SKIP() << "built without zlib and Nettle";
  }
};

TEST_F(DigestsTest, KnownAnswers) {
  Digests digests;
  DigestText text;
  ASSERT_TRUE(digests.Start());
  ASSERT_TRUE(digests.Finish(&text));
  EXPECT_EQ("00000000", std::string(text.crc32));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", std::string(text.md5));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", std::string(text.sha1));
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            std::string(text.sha256));
  // "abc" in two pieces is "abc".
  ASSERT_TRUE(digests.Start());
  digests.Add(kAbc, 1);
  digests.Add(kAbc + 1, 2);
  ASSERT_TRUE(digests.Finish(&text));
  EXPECT_EQ("352441c2", std::string(text.crc32));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", std::string(text.md5));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", std::string(text.sha1));
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            std::string(text.sha256));
}

// A datafile's three, without SHA-256; a Start anew forgets the set.
TEST_F(DigestsTest, CatalogueSet) {
  Digests digests;
  DigestText text;
  ASSERT_TRUE(digests.Start(DigestSet::kCatalogue));
  digests.Add(kAbc, sizeof kAbc);
  ASSERT_TRUE(digests.Finish(&text));
  EXPECT_EQ("352441c2", std::string(text.crc32));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", std::string(text.md5));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", std::string(text.sha1));
  EXPECT_EQ("", std::string(text.sha256));
  ASSERT_TRUE(digests.Start());
  ASSERT_TRUE(digests.Finish(&text));
  EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
            std::string(text.sha256));
}

// As many as the pool holds at once, each its own; one more is refused,
// not given a state another holds; Finish, a second Start and the
// destructor each let go of one.
TEST_F(DigestsTest, Pool) {
  static_assert(platform::kMaxStartedDigests == 2, "the cases below hold two");
  Digests first, second, third;
  DigestText text;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.Start());  // the same slot again
  ASSERT_TRUE(second.Start(DigestSet::kCatalogue));
  EXPECT_FALSE(third.Start());
  third.Add(kAbc, sizeof kAbc);  // nothing to add to
  EXPECT_FALSE(third.Finish(&text));
  first.Add(kAbc, sizeof kAbc);
  ASSERT_TRUE(second.Finish(&text));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", std::string(text.md5));
  EXPECT_FALSE(second.Finish(&text));  // nothing started any more
  ASSERT_TRUE(third.Start());
  ASSERT_TRUE(first.Finish(&text));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", std::string(text.md5));
  {
    Digests scoped;
    ASSERT_TRUE(scoped.Start());
  }
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(third.Finish(&text));
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", std::string(text.md5));
}

}  // namespace
