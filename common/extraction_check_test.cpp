// Which files are no disk of the kind zelvorin extracts, and the words
// every program says of them.
#include "common/extraction_check.h"

#include <gtest/gtest.h>

#include <string>

#include "common/extraction_plan.h"
#include "testsupport/d88_builder.h"
#include "testsupport/scratch_dir.h"

namespace {

using namespace testsupport;

// Text, as a user's notes are: no byte of it a D88 reader can use.
Bytes Notes(size_t length) {
  const std::string line = "some notes about the game, line of text\n";
  Bytes bytes;
  while (bytes.size() < length) bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.resize(length);
  return bytes;
}

// A disk whose one record is the short records' sector (track index 77,
// C 38 H 1 R 5), the last of the 1,308 a run reads, with length data bytes.
Bytes OnlyTheShortRecordSector(int length) {
  Image image;
  image.tracks.resize(80);
  image.tracks[77].sectors.push_back(MakeSector(38, 1, 5, 1, length, 'z'));
  return Build(image);
}

TEST(DescribeNoDiskTest, Table) {
  Image empty = StandardDisk("EMPTY");
  empty.tracks.clear();
  const Bytes twoImages = Build(std::vector<Image>{StandardDisk("FIRST"), empty});
  struct Case {
    const char* what;
    Bytes container;
    bool raw;
    int index;
    const char* words;  // nullptr: it holds a sector, or is no image at all
  } cases[] = {
      {"a text", Notes(3000), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"an image header and no track", Build(empty), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"the last sector looked for, one byte of it", OnlyTheShortRecordSector(1), false, 0,
       nullptr},
      {"the last sector looked for, no byte of it", OnlyTheShortRecordSector(0), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"a standard disk", Build(StandardDisk()), false, 0, nullptr},
      {"the raw image's size", Notes(327680), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind; at 327,680 bytes it may be a raw disk image, which -f raw reads"},
      {"a byte less", Notes(327679), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"a byte more", Notes(327681), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"the second of two images", twoImages, false, 1,
       "image 1 of notes holds none of the sectors zelvorin reads: it is not a D88 disk image "
       "of this kind"},
      {"the first of two images", twoImages, false, 0, nullptr},
      {"the first of two empty images", Build(std::vector<Image>{empty, empty}), false, 0,
       "image 0 of notes holds none of the sectors zelvorin reads: it is not a D88 disk image "
       "of this kind"},
      {"an empty raw image", Bytes(), true, 0,
       "notes holds none of the sectors zelvorin reads: it is not a raw disk image of this "
       "kind"},
      {"a raw image of one byte", Bytes(1, 'x'), true, 0, nullptr},
      {"no complete image header", Notes(687), false, 0, nullptr},
  };
  ScratchDir dir;
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    WriteFile(dir / "notes", t.container);
    DiskImage image;
    ASSERT_TRUE(t.raw ? image.OpenRaw((dir / "notes").c_str()) : image.Open((dir / "notes").c_str()));
    SelectForExtraction(image, t.index);
    char words[512] = "unset";
    EXPECT_EQ(t.words != nullptr, DescribeNoDisk(image, t.index, "notes", words, sizeof words));
    if (t.words != nullptr) {
      EXPECT_STREQ(t.words, words);
    }
  }
}

}  // namespace
