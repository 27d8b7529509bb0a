// The patch tool's rules, in memory: the edited files come from a
// MemorySource, the patch is made, read back from its ZIP and applied to
// builder disks, and the patched copy is verified through the plan laid
// over the container.
#include "patch/patcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/extraction.h"
#include "common/translation.h"
#include "patch/bps.h"
#include "testsupport/d88_builder.h"
#include "testsupport/memory_directory.h"
#include "testsupport/program_catalogs.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, Bytes>;

Patcher patcher;  // as the program keeps it: one, reused

// A disk with records in the load, two of them overlapping: ZD001 at
// track index 20, and ZD002 inside it from its byte 256 on.
Image Disk(const std::string& name) {
  Image image = StandardDisk(name);
  PutRecord(image, 3 * 4096 + 4 * 256, 700);
  PutRecord(image, 20 * 4096, 600);
  PutDiskBytes(image, 20 * 4096 + 256, {0x01});
  return image;
}

std::string Lines(const PackMessages& messages) {
  std::string lines;
  for (int i = 0; i < messages.Kept(); ++i) lines += std::string(messages.Line(i)) + "\n";
  return lines;
}

// The text of the README made last, as Notepad reads it (a byte-order
// mark, CR LF), with the mark and every CR taken out; "" if it is not so.
std::string ReadmeText() {
  const std::string made(patcher.Made().readme, static_cast<size_t>(patcher.Made().readmeLength));
  EXPECT_EQ(0u, made.find("\xEF\xBB\xBF")) << made;
  if (made.compare(0, 3, "\xEF\xBB\xBF") != 0) return "";
  std::string text;
  for (size_t i = 3; i < made.size(); ++i) {
    if (made[i] == '\r') {
      EXPECT_EQ('\n', i + 1 < made.size() ? made[i + 1] : 0) << "a CR alone at " << i;
      continue;
    }
    EXPECT_TRUE(made[i] != '\n' || made[i - 1] == '\r') << "an LF alone at " << i;
    text += made[i];
  }
  return text;
}

class PatcherTest : public ::testing::Test {
 protected:
  // Opens container in image, from memory; raw: as a raw dump.
  void Open(DiskImage& image, const Bytes& container, bool raw = false) {
    Bytes& bytes = containers_[&image];
    bytes = container;
    const int64_t size = static_cast<int64_t>(bytes.size());
    ASSERT_TRUE(raw ? image.OpenRawMemory(bytes.data(), size)
                    : image.OpenMemory(bytes.data(), size));
  }

  // Opens the source, a.d88, and takes what zelvorin extracts from image
  // index of it as the files to edit.
  void OpenSource(const Bytes& container, int index = 0) {
    Open(source_, container);
    Extraction extraction;
    ASSERT_TRUE(ExtractIntoMemory(extractor_, source_, index, &extraction));
    files_ = extraction.files;
  }

  void Edit(const std::string& name, size_t offset, const std::string& bytes) {
    Bytes& file = files_[name];
    ASSERT_LE(offset + bytes.size(), file.size()) << name;
    std::memcpy(file.data() + offset, bytes.data(), bytes.size());
  }

  // Makes the patch of files_ from image index of a.d88; its messages,
  // one a line, are in messages_.
  Patcher::Status Create(int index = 0) {
    std::vector<MemorySource::File> list;
    for (const auto& [name, bytes] : files_)
      list.push_back({name.c_str(), bytes.data(), static_cast<int>(bytes.size())});
    MemorySource source(list.data(), static_cast<int>(list.size()));
    Patcher::Status status = patcher.Create(source_, index, "a.d88", source);
    messages_ = Lines(patcher.Messages());
    if (status == Patcher::kOk)
      zip_.assign(patcher.Archive(), patcher.Archive() + patcher.ArchiveLength());
    return status;
  }

  // Reads the patch made back and applies it to image index of image up
  // to the dry run's verification.
  Patcher::Status Apply(DiskImage& image, const char* name, int index = 0) {
    std::copy(zip_.begin(), zip_.end(), patcher.Archive());
    Patcher::Status status =
        patcher.ReadZip(patcher.Archive(), static_cast<int64_t>(zip_.size()), "p.zip");
    if (status == Patcher::kOk) status = patcher.Apply(image, index, name);
    if (status == Patcher::kOk) {
      patcher.Pack().Overlay(image, true);
      status = static_cast<Patcher::Status>(patcher.Pack().Verify(image, index));
      patcher.Pack().Overlay(image, false);
    }
    messages_ = Lines(status == Patcher::kOk ? patcher.Pack().Messages() : patcher.Messages());
    return status;
  }

  // The report lines of the changed files, as the program prints them.
  std::string ChangeLines() {
    std::string lines;
    char line[4096];
    for (int i = 0; i < patcher.Pack().ChangedFiles(); ++i) {
      patcher.Pack().FormatChange(i, line, sizeof line);
      lines += std::string(line) + "\n";
    }
    return lines;
  }

  std::map<const DiskImage*, Bytes> containers_;  // their bytes, kept while open
  DiskImage source_, other_;
  Extractor extractor_;
  Files files_;
  std::vector<unsigned char> zip_;
  std::string messages_;
};

// A patch of three files made on one dump applies to another: other
// header bytes, every track's sectors reversed, the image second in its
// container. The copy, seen through the plan, extracts to the edited
// files (Verify compares every one).
TEST_F(PatcherTest, MadeOnOneDumpAppliesToAnother) {
  OpenSource(Build(Disk("FIRST DUMP")));
  Edit("ZD000", 10, "PATCHED");
  Edit("VOICE.BIN", 5, "V");
  Edit("ZV001", 0, "short");
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  const std::string lines =
      "ZD000 trk=04 sec= 5 size= 700: 7 bytes in track index 3 R 5\n"
      "VOICE.BIN: 1 byte in track index 76 R 16\n"
      "ZV001: 4 bytes in track index 77 R 5\n";
  EXPECT_EQ(lines, ChangeLines());
  EXPECT_EQ(3, patcher.Made().count);

  Image other = Disk("SECOND DUMP");
  other.writeProtect = 0x10;
  other.mediaType = 0x20;
  for (Track& track : other.tracks) std::reverse(track.sectors.begin(), track.sectors.end());
  Open(other_, Build({StandardDisk("ANOTHER DISK"), other}));
  ASSERT_EQ(Patcher::kOk, Apply(other_, "b.d88", 1)) << messages_;
  EXPECT_EQ(lines, ChangeLines());
  EXPECT_EQ(3, patcher.Pack().SectorsWritten());
}

// README.txt is one text, Japanese then English, each part saying all of
// it: the files changed (the pack's report lines in its language), what it
// was made from with the digests, and how to apply it with the image it was
// made from, by zelvorin-patch and by hand.
TEST_F(PatcherTest, TheReadmeInJapaneseAndEnglish) {
  OpenSource(Build({StandardDisk("FIRST"), Disk("SECOND")}), 1);
  Edit("ZD000", 10, "PATCHED");
  ASSERT_EQ(Patcher::kOk, Create(1)) << messages_;
  const std::string readme = ReadmeText();
  const size_t english = readme.find("This is a zelvorin patch. It changes these files");
  ASSERT_NE(std::string::npos, english) << readme;
  const std::string japanese = readme.substr(0, english), inEnglish = readme.substr(english);
  EXPECT_EQ(0u, japanese.find("これは zelvorin のパッチです。D88 ディスクイメージのイメージ 1 "
                              "から\n"))
      << readme;
  struct Said {
    const char* what;
    std::string japanese, english;
  } kSaid[] = {
      {"the change",
       "\n  ZD000 trk=04 sec= 5 size= 700: 7 バイトを変更 (トラック番号 3 R 5)\n",
       "\n  ZD000 trk=04 sec= 5 size= 700: 7 bytes in track index 3 R 5\n"},
      {"what it was made from", "\n作成元は a.d88 のイメージ 1 です。\n  コンテナ全体 (",
       "\nIt was made from a.d88, image 1:\n  the container, "},
      {"the loaded disk's digests",
       "  zelvorin がイメージ 1 から読み込むディスク (327680 バイト):\n",
       "  the disk zelvorin loads from image 1, 327680 bytes:\n"},
      {"the image", "\n-i 1 は、コンテナの中のディスクのイメージを 0 から数えた番号です。",
       "\n-i 1 picks the disk's image in its container, counted from 0"},
      {"apply", "\n  zelvorin-patch --apply -i 1 -o patched.d88 PATCH.zip your-disk.d88\n\n",
       "\n  zelvorin-patch --apply -i 1 -o patched.d88 PATCH.zip your-disk.d88\n\n"},
      {"by hand", "\n  (patch フォルダの各 NAME.bps を、ファイル NAME に当てます)\n",
       "\n  (apply each NAME.bps of the patch folder to the file NAME)\n"},
      {"by hand, put back", "\n  zelvorin-pack -i 1 -d files -o patched.d88 your-disk.d88\n",
       "\n  zelvorin-pack -i 1 -d files -o patched.d88 your-disk.d88"},
  };
  for (const Said& t : kSaid) {
    SCOPED_TRACE(t.what);
    EXPECT_NE(std::string::npos, japanese.find(t.japanese)) << japanese;
    EXPECT_NE(std::string::npos, inEnglish.find(t.english)) << inEnglish;
  }
  // The same digests in both parts, in the same order: the container's,
  // the image's, the loaded disk's.
  auto digestLines = [](const std::string& part) {
    std::string lines;
    for (size_t at = part.find("\n    "); at != std::string::npos; at = part.find("\n    ", at + 1))
      lines += part.substr(at + 1, part.find('\n', at + 1) - at);
    return lines;
  };
  const std::string digests = digestLines(inEnglish);
  EXPECT_EQ(12, std::count(digests.begin(), digests.end(), '\n')) << digests;
  EXPECT_EQ(digests, digestLines(japanese));
}

// The Japanese part's report lines are the programs' own, as po/ja.po words
// them, its list of places joined as the catalog joins it.
TEST_F(PatcherTest, TheReadmesJapaneseLinesAreTheCatalogs) {
  const BuiltInCatalog* catalog = testsupport::JapaneseCatalog();
  if (catalog == nullptr) GTEST_SKIP() << "built without gettext's msgfmt: English only";
  OpenSource(Build(Disk("FIRST DUMP")));
  Edit("ZD000", 10, "PATCHED");
  Edit("VOICE.BIN", 255, "vw");  // track index 76 R 16 and 77 R 1
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  const std::string readme = ReadmeText();
  const std::string japanese = readme.substr(0, readme.find("This is a zelvorin patch."));
  EXPECT_NE(std::string::npos, japanese.find("R 16、トラック番号 77 R 1)\n")) << japanese;
  const Translator words(catalog);
  char line[4096];
  ASSERT_EQ(2, patcher.Pack().ChangedFiles());
  for (int i = 0; i < 2; ++i) {
    patcher.Pack().FormatChange(i, line, sizeof line, words);
    EXPECT_NE(std::string::npos, japanese.find("\n  " + std::string(line) + "\n")) << japanese;
  }
}

// The files the edit leaves out are the disk's own, as Apply takes them:
// an edit that alters one of them is refused, whether it is in the
// directory or not, with advice that holds for a patch.
TEST_F(PatcherTest, TheFilesLeftOutAreTheDisks) {
  OpenSource(Build(Disk("OVERLAP")));
  Edit("ZD001", 300, "o");  // ZD002 byte 44
  for (bool present : {true, false}) {
    SCOPED_TRACE(present ? "ZD002 in the directory" : "ZD002 left out");
    if (!present) files_.erase("ZD002");
    EXPECT_EQ(Patcher::kRefused, Create());
    EXPECT_EQ(
        "ZD002 is unchanged, but the change to ZD001 alters its byte 44: edit it the same way: "
        "a patch keeps each file it does not change as the disk has it\n",
        messages_);
  }
  // Edited alike, the patch holds both, and applies to its own source.
  OpenSource(Build(Disk("OVERLAP")));
  Edit("ZD001", 300, "o");
  Edit("ZD002", 44, "o");
  files_.erase("ZD000");
  files_.erase("VOICE.BIN");
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  EXPECT_EQ(2, patcher.Made().count);
  EXPECT_EQ(Patcher::kOk, Apply(source_, "a.d88")) << messages_;
}

// Every byte of every record of the worst case edited: about 17 MB of
// BPS, more than any fixed pool short of every output at its largest.
// Made, read back and applied to its own source.
TEST_F(PatcherTest, EveryByteOfTheWorstCase) {
  Image worst = WorstDisk();
  for (int t = 0; t < 80; ++t) {
    for (int r = 1; r <= 16; ++r) {
      Bytes& data = At(worst, t, r).data;
      for (int k = 1; k < 256; ++k) {
        if (data[k] != 0xFD) data[k] = static_cast<unsigned char>('A' + k % 7);
      }
    }
  }
  Open(other_, Build(worst));
  Extraction edited;
  ASSERT_TRUE(ExtractIntoMemory(extractor_, other_, 0, &edited));
  OpenSource(Build(WorstDisk()));
  files_ = edited.files;
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  EXPECT_EQ(1137, patcher.Made().count);  // every file
  int64_t bps = 0;
  for (int p = 0; p < patcher.Made().count; ++p) bps += patcher.Made().files[p].bpsLength;
  EXPECT_GT(bps, 16 * 1000 * 1000);
  EXPECT_LE(bps + patcher.Made().readmeLength, kPatchPoolBytes);
  // README.txt lists what fits and counts the rest, in each part, and still
  // says how to apply the patch.
  const std::string readme = ReadmeText();
  const size_t english = readme.find("This is a zelvorin patch.");
  ASSERT_NE(std::string::npos, english);
  // Each part lists as many files, and counts the same rest.
  auto listed = [](const std::string& part, const std::string& words) {
    int lines = 0;
    for (size_t at = part.find(words); at != std::string::npos; at = part.find(words, at + 1))
      ++lines;
    return lines;
  };
  const int inJapanese = listed(readme.substr(0, english), " バイトを変更 (トラック番号 ");
  const int inEnglish = listed(readme.substr(english), " bytes in track index ") +
                        listed(readme.substr(english), " byte in track index ");
  EXPECT_LT(20, inEnglish);
  EXPECT_EQ(inEnglish, inJapanese);
  const int rest = 1137 - inEnglish;
  EXPECT_NE(std::string::npos, readme.find("\n  and " + std::to_string(rest) +
                                           " more (zelvorin-patch --list shows every file)\n"));
  EXPECT_NE(std::string::npos,
            readme.find("\n  ほか " + std::to_string(rest) +
                        " 個 (zelvorin-patch --list ですべてのファイルを表示できます)\n"));
  EXPECT_NE(std::string::npos, readme.find("  zelvorin-pack -i 0 -d files -o patched.d88"));
  EXPECT_EQ(Patcher::kOk, Apply(source_, "a.d88")) << messages_;
  EXPECT_EQ(1137, patcher.Pack().ChangedFiles());
}

// Create refuses at its check what the pack refuses at its check: an edit
// that changes which records the disk holds.
TEST_F(PatcherTest, CreateRefusesAnEditOfTheRecords) {
  Image image = StandardDisk("RECORDS");
  PutRecord(image, 3 * 4096, 700);
  struct Case {
    const char* what;
    int offset;
    std::string bytes;
    const char* messages;
  } cases[] = {
      {"a 0x01 at a sector start", 256, "\x01",
       "the edit changes the records: ZD000 byte 256 would make a new record start at trk=04 "
       "sec= 2, numbered ZD001\n"},
      {"the fifth 0xFD moved", 300, "\xFD",
       "the edit changes the records: ZD000 byte 300 would make ZD000 end at its byte 698 (its "
       "fifth 0xFD), not at byte 699: 699 bytes, not 700\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    OpenSource(Build(image));
    Edit("ZD000", static_cast<size_t>(t.offset), t.bytes);
    EXPECT_EQ(Patcher::kRefused, Create());
    EXPECT_EQ(t.messages, messages_);
    EXPECT_EQ(0, patcher.ArchiveLength());
  }
}

// What Apply says to a player whose disk is not the patch's source.
TEST_F(PatcherTest, ApplySaysWhatToTry) {
  OpenSource(Build(Disk("FIRST DUMP")));
  Edit("ZD000", 10, "PATCHED");
  Edit("ZV001", 0, "short");
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;

  // The disk patched already.
  Image patched = Disk("PATCHED");
  PutDiskBytes(patched, 3 * 4096 + 4 * 256 + 10, {'P', 'A', 'T', 'C', 'H', 'E', 'D'});
  PutDiskBytes(patched, 77 * 4096 + 4 * 256 + 24, {'s', 'h', 'o', 'r', 't'});
  Open(other_, Build(patched));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  EXPECT_EQ(
      "image 0 of b.d88 already holds what the patch writes: it has been applied before, and "
      "nothing is written\n",
      messages_);

  // One file patched already, the other not: refused, and said of it.
  Image once = Disk("ONCE");
  PutDiskBytes(once, 3 * 4096 + 4 * 256 + 10, {'P', 'A', 'T', 'C', 'H', 'E', 'D'});
  Open(other_, Build(once));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  EXPECT_EQ("ZD000 already holds what the patch writes\n", messages_);

  // The disk second in its container: every file of image 0 differs.
  // What to try comes first, then each file's reason.
  Image first = StandardDisk("OTHER");
  PutDiskBytes(first, 77 * 4096 + 4 * 256 + 24, {'x'});
  Open(other_, Build({first, Disk("SECOND")}));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  const std::string zv001 = "ZV001 is not the file the patch was made from: its SHA-256 is ";
  EXPECT_EQ(
      "image 1 of b.d88 holds the files the patch was made from: try -i 1\n"
      "the patch changes ZD000, which image 0 of b.d88 does not have: its records are none\n" +
          zv001,
      messages_.substr(0, messages_.find(zv001) + zv001.size()));
  // Image 1 patched already.
  Open(other_, Build({first, patched}));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  EXPECT_EQ(0u, messages_.find("image 1 of b.d88 already holds what the patch writes\n"))
      << messages_;
  // One file of image 0 matches: it is the disk, and no advice is given.
  Open(other_, Build({StandardDisk("OTHER"), Disk("SECOND")}));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  EXPECT_EQ(std::string::npos, messages_.find("try")) << messages_;

  // A file of exactly a raw dump's size, read as a D88 container; one
  // byte more is no raw dump.
  for (size_t size : {size_t{327680}, size_t{327681}}) {
    SCOPED_TRACE(size);
    Bytes cut = Build(StandardDisk("CUT"));
    cut.resize(size);
    Open(other_, cut);
    EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.2d"));
    EXPECT_EQ(size == 327680,
              messages_.find("b.2d has the size of a raw 2D image (327,680 bytes): if it is one, "
                             "try -f raw\n") != std::string::npos)
        << messages_;
  }
}

// Each image is judged on its own files, though their places are the
// same: image 0 has the records of the patch's source, with other bytes
// in both files the patch changes; image 1 is the source, and after it
// image 0 is judged again.
TEST_F(PatcherTest, EachImageIsJudgedOnItsOwnFiles) {
  OpenSource(Build(Disk("FIRST DUMP")));
  Edit("ZD000", 10, "PATCHED");
  Edit("ZV001", 0, "short");
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  Image other = Disk("OTHER");
  PutDiskBytes(other, 3 * 4096 + 4 * 256 + 20, {'x'});
  PutDiskBytes(other, 77 * 4096 + 4 * 256 + 30, {'x'});
  Open(other_, Build({other, Disk("SECOND")}));
  EXPECT_EQ(Patcher::kRefused, Apply(other_, "b.d88"));
  const std::string zd000 = "ZD000 is not the file the patch was made from: its SHA-256 is ";
  EXPECT_EQ("image 1 of b.d88 holds the files the patch was made from: try -i 1\n" + zd000,
            messages_.substr(0, messages_.find(zd000) + zd000.size()));
  EXPECT_NE(std::string::npos, messages_.find("\nZV001 is not the file the patch was made from"))
      << messages_;
  EXPECT_EQ(Patcher::kOk, Apply(other_, "b.d88", 1)) << messages_;
}

// README.txt: the digest that every whole dump of the disk shares, and
// the commands to apply the patch in the form and image it was made from.
TEST_F(PatcherTest, ReadmeSaysHowToApplyIt) {
  struct Case {
    const char* what;
    bool raw;
    int index;
    const char* apply;
    const char* form;
    const char* formInJapanese;
  } cases[] = {
      {"image 1 of a D88 container", false, 1,
       "  zelvorin-patch --apply -i 1 -o patched.d88 PATCH.zip your-disk.d88\n",
       "2D dump (a file of 327,680 bytes with no D88 header), add -f raw.\n",
       "当てるときは -f raw を加えてください。\n"},
      {"a raw dump", true, 0,
       "  zelvorin-patch --apply -f raw -i 0 -o patched.2d PATCH.zip your-disk.2d\n",
       "-f raw reads your disk as a raw 2D dump (a file of 327,680 bytes with no\n",
       "-f raw は、パッチの作成元と同じく、ディスクを 2D のベタイメージ (D88 の\n"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    Open(source_, t.raw ? BuildRaw(Disk("RAW")) : Build({Disk("FIRST"), Disk("SECOND")}), t.raw);
    Extraction extraction;
    ASSERT_TRUE(ExtractIntoMemory(extractor_, source_, t.index, &extraction));
    files_ = extraction.files;
    Edit("ZD000", 10, "PATCHED");
    ASSERT_EQ(Patcher::kOk, Create(t.index)) << messages_;
    const std::string readme = ReadmeText();
    EXPECT_NE(std::string::npos, readme.find(t.apply)) << readme;
    EXPECT_NE(std::string::npos, readme.find(t.form)) << readme;
    EXPECT_NE(std::string::npos, readme.find(t.formInJapanese)) << readme;
    EXPECT_NE(std::string::npos, readme.find("  the disk zelvorin loads from image " +
                                             std::to_string(t.index) + ", 327680 bytes:\n"))
        << readme;
    EXPECT_NE(std::string::npos, readme.find("cd files && sha256sum -c ../patch/source.sha256\n"));
    EXPECT_NE(std::string::npos,
              readme.find(std::string("  zelvorin ") + (t.raw ? "-f raw " : "") + "-i " +
                          std::to_string(t.index) + " -d files your-disk."))
        << readme;
  }
}

// A patch whose .bps does not make the file target.sha256 names is
// refused: another file, one of another size, or none at all.
TEST_F(PatcherTest, ApplyRefusesWhatTheBpsDoesNotMake) {
  OpenSource(Build(Disk("FIRST DUMP")));
  Edit("ZD000", 10, "PATCHED");
  ASSERT_EQ(Patcher::kOk, Create()) << messages_;
  const int zd000 = patcher.Pack().FindOutput("ZD000");
  const Bytes original(patcher.Pack().Original(zd000), patcher.Pack().Original(zd000) + 700);
  const Bytes edited = files_["ZD000"];
  Bytes other = original;
  other[0] ^= 0x55;
  struct Case {
    const char* what;
    Bytes from, to;
    bool flipTarget;
    std::string message;
  } cases[] = {
      {"a target hash that disagrees", original, edited, true,
       "ZD000.bps makes a file whose SHA-256 is "},
      {"a file of another size", original, Bytes(edited.begin(), edited.end() - 1), false,
       "ZD000.bps cannot be applied: it makes a file of another size\n"},
      {"a .bps of another source", other, edited, false, "ZD000.bps cannot be applied: "},
  };
  static Patch patch;
  static PatchArchive archive;
  std::vector<unsigned char> bps(2048), zip(1 << 20);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    patch = patcher.Made();
    bps::Result made =
        bps::Create(t.from.data(), static_cast<int>(t.from.size()), t.to.data(),
                    static_cast<int>(t.to.size()), bps.data(), static_cast<int>(bps.size()));
    ASSERT_EQ(bps::Status::kOk, made.status);
    patch.files[0].bps = bps.data();
    patch.files[0].bpsLength = made.length;
    if (t.flipTarget) patch.files[0].targetSha256[0] ^= 1;
    BufferSink sink(zip.data(), zip.size());
    ASSERT_EQ(PatchArchive::Status::kOk, archive.Write(patch, &sink));
    zip_.assign(zip.begin(), zip.begin() + static_cast<long>(sink.length()));
    EXPECT_EQ(Patcher::kRefused, Apply(source_, "a.d88"));
    EXPECT_EQ(0u, messages_.find(t.message)) << messages_;
    EXPECT_EQ(1, patcher.Messages().Count());
  }
}

}  // namespace
