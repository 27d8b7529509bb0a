// The extraction check in memory: builder disks opened from their bytes,
// the check's text compared line for line; and the words for a file that
// is no disk.
#include "common/extraction_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/extraction_plan.h"
#include "testsupport/d88_builder.h"
#include "testsupport/files.h"

namespace {

using namespace testsupport;

// What CheckExtraction prints for image index of container, and whether it
// found everything.
std::string CheckText(const Bytes& container, int index = 0, bool* complete = nullptr) {
  static DiskImage image;
  EXPECT_TRUE(image.OpenMemory(container.data(), static_cast<int64_t>(container.size())));
  std::string text = Captured([&](std::FILE* out) {
    bool found = CheckExtraction(image, index, out);
    if (complete != nullptr) *complete = found;
  });
  image.Open(nullptr);
  return text;
}

// The check's lines from the load's on, up to VOICE.BIN's.
std::string LoadLines(const std::string& text) {
  size_t from = text.find("  load:");
  return text.substr(from, text.find("  VOICE.BIN") - from);
}

// Near IDs of a sector missing on head 1 (an odd track index): the same
// ID elsewhere, and its track's records with another H (0 here), N or C.
TEST(ExtractionCheckTest, NearIdsOnTheOtherHead) {
  struct Case {
    const char* what;
    void (*damage)(Image&);
    const char* near;
  } cases[] = {
      {"in another track",
       [](Image& i) {
         i.tracks[13].sectors.push_back(At(i, 11, 5));
         At(i, 11, 5).r = 99;
       },
       "      near: 5/1/5/1 in track 13 (another track)\n"},
      {"with another head", [](Image& i) { At(i, 11, 5).h = 0; },
       "      near: 5/0/5/1 in track 11 (another head)\n"},
      {"with another size code", [](Image& i) { At(i, 11, 5).n = 2; },
       "      near: 5/1/5/2 in track 11 (another size code)\n"},
      {"with another cylinder", [](Image& i) { At(i, 11, 5).c = 6; },
       "      near: 6/1/5/1 in track 11 (another cylinder)\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk();
    t.damage(image);
    EXPECT_EQ(std::string("  load: 1268 of 1280 sectors read; not read:\n"
                          "    track 11 R 5-16 (R 5 missing)\n") +
                  t.near,
              LoadLines(CheckText(Build(image))));
  }
  // A fixed extract's sector on head 1: DRIVER2.BIN's first.
  Image image = StandardDisk();
  At(image, 77, 13).h = 0;
  std::string text = CheckText(Build(image));
  EXPECT_NE(std::string::npos,
            text.find("  DRIVER2.BIN: 0 of 1024 bytes; track 77 (C 38 H 1 R 13) missing\n"
                      "    near: 38/0/13/1 in track 77 (another head)\n"))
      << text;
}

// Duplicate IDs whose data lengths differ but agree as far as the shorter
// goes hold different data, whichever of them comes first.
TEST(ExtractionCheckTest, DuplicatesThatShareAPrefix) {
  struct Case {
    const char* what;
    int firstLength, secondLength;
    const char* lines;
  } cases[] = {
      {"a shorter duplicate", 256, 100,
       "    track 10 R 5: note: 2 records with this ID, the first read; the others' data "
       "differ\n"},
      {"the longer one first", 300, 256,
       "    track 10 R 5: note: 300 data bytes for N 1: only the first 256 are read\n"
       "    track 10 R 5: note: 2 records with this ID, the first read; the others' data "
       "differ\n"},
      {"the same length", 256, 256,
       "    track 10 R 5: note: 2 records with this ID, the first read; the others hold the "
       "same data\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Image image = StandardDisk();
    Sector longer = At(image, 10, 5);
    longer.data.resize(300, 0x77);  // the pattern's 256 bytes, then more
    Sector first = longer, second = longer;
    first.data.resize(static_cast<size_t>(t.firstLength));
    second.data.resize(static_cast<size_t>(t.secondLength));
    At(image, 10, 5) = first;
    image.tracks[10].sectors.push_back(second);
    bool complete = false;
    EXPECT_EQ(std::string("  load: 1280 of 1280 sectors read\n") + t.lines,
              LoadLines(CheckText(Build(image), 0, &complete)));
    EXPECT_TRUE(complete);
  }
}

// Each check starts from nothing: the records one container listed are
// not looked at in the next one's, which lists its own.
TEST(ExtractionCheckTest, TheNextContainerStartsAfresh) {
  Image first = StandardDisk();
  first.tracks[12].sectors.push_back(At(first, 10, 5));
  Image second = StandardDisk();
  second.tracks[14].sectors.push_back(At(second, 10, 5));
  At(second, 10, 5).r = 99;
  std::string alone = CheckText(Build(second));
  ASSERT_NE(std::string::npos, alone.find("near: 5/0/5/1 in track 14 (another track)\n"));
  CheckText(Build(first));
  EXPECT_EQ(alone, CheckText(Build(second)));
}

// Which files are no disk of the kind zelvorin extracts, and the words
// every program says of them.

// A disk whose one record is sector (C t / 2, H t % 2, R r) of track index
// t, with length data bytes.
Bytes OnlyTheSector(int t, int r, int length) {
  Image image;
  image.tracks.resize(static_cast<size_t>(t + 1));
  image.tracks[static_cast<size_t>(t)].sectors.push_back(MakeSector(t / 2, t % 2, r, 1, length, 'z'));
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
    const char* rawOption = "-f raw";
  } cases[] = {
      {"a text", Notes(3000), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"an image header and no track", Build(empty), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"the short records' sector alone, one byte of it", OnlyTheSector(77, 5, 1), false, 0,
       nullptr},
      {"the short records' sector alone, no byte of it", OnlyTheSector(77, 5, 0), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"the load's last sector alone", OnlyTheSector(79, 16, 256), false, 0, nullptr},
      {"the load's first sector alone", OnlyTheSector(0, 1, 256), false, 0, nullptr},
      {"a sector past the load's last track alone", OnlyTheSector(80, 1, 256), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"a sector past the load's last R alone", OnlyTheSector(79, 17, 256), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind"},
      {"a standard disk", Build(StandardDisk()), false, 0, nullptr},
      {"the raw image's size", Notes(327680), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind; at 327,680 bytes it may be a raw disk image, which -f raw reads"},
      {"the raw image's size, for the conversion", Notes(327680), false, 0,
       "notes holds none of the sectors zelvorin reads: it is not a D88 disk image of this "
       "kind; at 327,680 bytes it may be a raw disk image, which --from=raw reads",
       "--from=raw"},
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
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    DiskImage image;
    const int64_t size = static_cast<int64_t>(t.container.size());
    ASSERT_TRUE(t.raw ? image.OpenRawMemory(t.container.data(), size)
                      : image.OpenMemory(t.container.data(), size));
    SelectForExtraction(image, t.index);
    char words[512] = "unset";
    EXPECT_EQ(t.words != nullptr,
              DescribeNoDisk(image, t.index, "notes", words, sizeof words, t.rawOption));
    if (t.words != nullptr) {
      EXPECT_STREQ(t.words, words);
    }
  }
}

}  // namespace
