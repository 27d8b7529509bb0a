// The patch archive: written and read back, tested by unzip, re-zipped by
// the system's zip (a top folder, stored, macOS's extra entries), and a
// table of patches that break one rule each, with the exact reason.
#include "patch/patch_archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/file_source.h"
#include "patch/bps.h"
#include "patch/zip_writer.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::vector<std::pair<std::string, Bytes>>;

// As the program keeps them: in static storage, reused.
PatchArchive archive;
// Filled by FillWritten or by a test itself, and never reset between tests, so a test must set
// every field it depends on. Its readme and bps members are bare pointers, so the bytes behind
// them must live at least as long as their use.
Patch written;
// Holds the result of the latest read only. A second read overwrites it, so a test that compares
// two reads must first turn the first into text with Model().
Patch patch;
unsigned char pool[kPatchPoolBytes];
// Shared by the sinks of many tests, 2097152 bytes. The next write into it destroys the previous
// archive, which is why WrittenZip hands out a copy.
unsigned char zipBytes[1 << 21];

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The shortest BPS patch, empty to empty (pinned in bps_test.cpp).
const Bytes kEmptyBps = {0x42, 0x50, 0x53, 0x31, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x93, 0x1F, 0xD8, 0x5E};

// One line of a hash file whose hash is a single digit repeated: Line('a', "ZD000") is 64 times
// "a", two spaces, "ZD000" and a newline, 72 bytes. A separator passed in can be the other valid
// form, " *", or a deliberately odd one.
std::string Line(char digit, const std::string& name, const char* separator = "  ") {
  return std::string(64, digit) + separator + name + "\n";
}

// The smallest good patch: one .bps, its two lines, a README.
Files Good() {
  // The order matters to tests that expect a message naming two files: README.txt is listed first,
  // so it is the one a later file is found to disagree with.
  return {{"README.txt", B("read me")},
          {"source.sha256", B(Line('a', "ZD000"))},
          {"target.sha256", B(Line('b', "ZD000"))},
          {"ZD000.bps", kEmptyBps}};
}

// Replaces the content in place, so the order of the list is kept, or appends the file if the name
// is new. It can therefore never produce the same name twice; tests that need a duplicate call
// emplace_back themselves. The list is taken by value, so the caller's stays as it was.
Files With(Files files, const std::string& name, const Bytes& content) {
  for (auto& file : files) {
    if (file.first == name) {
      file.second = content;
      return files;
    }
  }
  files.emplace_back(name, content);
  return files;
}

// Drops every file of that name and keeps the order of the others. A name that is not there leaves
// the list unchanged.
Files Without(Files files, const std::string& name) {
  Files kept;
  for (auto& file : files) {
    if (file.first != name) kept.push_back(file);
  }
  return kept;
}

// Reads the files from memory, without a ZIP around them. A capacity below the real size of the
// pool makes the reader believe it has less room.
PatchArchive::Status ReadFiles(const Files& files, int capacity = kPatchPoolBytes) {
  std::vector<MemorySource::File> entries;
  for (const auto& file : files) {
    // The entry points at the name and bytes inside files rather than copying them, so files must
    // stay alive and unchanged until Read returns.
    entries.push_back({file.first.c_str(), file.second.data(), static_cast<int>(file.second.size())});
  }
  MemorySource source(entries.data(), static_cast<int>(entries.size()));
  return archive.Read(source, &patch, pool, capacity);
}

// A BPS patch of exactly length bytes (at least 19): empty to empty, with
// metadata filling it out.
Bytes BpsOfLength(int length) {
  // "BPS1", then the source and target sizes, both 0; in BPS's number encoding a single byte 0x80
  // means 0.
  Bytes body = {'B', 'P', 'S', '1', 0x80, 0x80};
  // Takes off 12 bytes for the three CRCs and 7 for the magic, the two sizes and one byte of
  // metadata length, then one more for each further byte that length needs. For 66560 that is
  // 66560 - 12 - 7 - 1 - 1 = 66539, whose encoding takes three bytes: 4 + 2 + 3 + 66539 + 12 =
  // 66560.
  const int metadata = length - 12 - 7 - (length - 19 > 127 ? 1 : 0) - (length - 19 > 16511 ? 1 : 0);
  unsigned char number[10];
  // One byte at a time: g++ 12 warns of an insert from an array (a false alarm).
  for (int i = 0, n = bps::EncodeNumber(static_cast<uint64_t>(metadata), number); i < n; ++i)
    body.push_back(number[i]);
  body.resize(body.size() + static_cast<size_t>(metadata), 'm');
  body.resize(body.size() + 8, 0);  // the CRCs of empty source and target
  // The last CRC of a BPS patch covers everything before it, including the other two CRCs, so it
  // can be computed only once the body is complete.
  uint32_t crc = static_cast<uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
  // Low byte first, as BPS stores its CRCs.
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<unsigned char>(crc >> (8 * i)));
  // Checks the arithmetic for metadata above; a test of a size limit would prove nothing if the
  // patch were a byte off.
  EXPECT_EQ(static_cast<size_t>(length), body.size());
  return body;
}

// Gives lower-case digits whatever the case in the hash file was, because it works from the 32
// decoded bytes.
std::string Hash(const unsigned char* hash) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < kSha256Bytes; ++i) {
    // The high four bits come first, so the byte 0x1F becomes "1f".
    text += kDigits[hash[i] >> 4];
    text += kDigits[hash[i] & 0xF];
  }
  return text;
}

// What Read gave, one line per file: "NAME SOURCEHASH TARGETHASH BPSBYTES".
std::vector<std::string> Model() {
  // Flattens the global patch to strings that own their bytes, so the result stays valid after the
  // next read changes patch or pool. The order of the files is part of the comparison.
  std::vector<std::string> lines;
  for (int i = 0; i < patch.count; ++i) {
    const PatchFile& file = patch.files[i];
    lines.push_back(std::string(file.name) + " " + Hash(file.sourceSha256) + " " +
                    Hash(file.targetSha256) + " " +
                    std::string(file.bps, file.bps + file.bpsLength));
  }
  lines.push_back("README " + std::string(patch.readme, patch.readme + patch.readmeLength));
  return lines;
}

// --- Write and read back ---

Bytes Bps(const Bytes& source, const Bytes& target) {
  // CreateBound gives the room needed from the target's size alone; the buffer is cut to the
  // length really produced afterwards.
  Bytes out(static_cast<size_t>(bps::CreateBound(static_cast<int>(target.size()))));
  bps::Result r = bps::Create(source.data(), static_cast<int>(source.size()), target.data(),
                              static_cast<int>(target.size()), out.data(),
                              static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(r.length));
  return out;
}

// Kept in a static so that the pointers FillWritten stores in written stay valid after it returns,
// for as long as the program runs.
const std::vector<Bytes>& Patches() {
  static const std::vector<Bytes> patches = {Bps(B("voice"), B("Voice")),
                                             Bps(Bytes(300, 1), Bytes(300, 2)),
                                             Bps(B("short"), B("SHORT")), Bps(B("a"), B("b"))};
  return patches;
}

// Four files, not in the outputs' order.
void FillWritten() {
  // Neither sorted nor in the order reading gives, so a reader that kept the archive's order would
  // fail WriteThenRead.
  const char* names[] = {"VOICE.BIN", "ZD1279", "ZV004", "ZD000"};
  written.count = 4;
  for (int i = 0; i < 4; ++i) {
    PatchFile& file = written.files[i];
    std::snprintf(file.name, sizeof file.name, "%s", names[i]);
    for (int k = 0; k < kSha256Bytes; ++k) {
      // The source hash differs in every byte and from file to file: file 1 starts at 0x10, file 3
      // runs from 0x30 to 0x4F. A hash given to the wrong file, or shifted by a byte, is noticed.
      file.sourceSha256[k] = static_cast<unsigned char>(16 * i + k);
      // Runs down from 0xF0 to 0xD1, the same for all four files, and shares no value with the
      // source hashes, so swapping the two kinds shows.
      file.targetSha256[k] = static_cast<unsigned char>(0xF0 - k);
    }
    file.bps = Patches()[static_cast<size_t>(i)].data();
    file.bpsLength = static_cast<int>(Patches()[static_cast<size_t>(i)].size());
  }
  written.readme = "How to apply this patch.\n";
  // Counts the text without its terminating zero, which must not end up in README.txt.
  written.readmeLength = static_cast<int>(std::strlen(written.readme));
}

// Refills written first, so the archive does not depend on what an earlier test left there. The
// returned bytes are a copy, and later writes into zipBytes do not touch them.
Bytes WrittenZip() {
  FillWritten();
  BufferSink sink(zipBytes, sizeof zipBytes);
  EXPECT_EQ(PatchArchive::Status::kOk, archive.Write(written, &sink)) << archive.Reason();
  return Bytes(zipBytes, zipBytes + sink.length());
}

TEST(PatchArchiveTest, WriteThenRead) {
  const Bytes zip = WrittenZip();
  ASSERT_EQ(PatchArchive::Status::kOk,
            archive.ReadZip(zip.data(), static_cast<int64_t>(zip.size()), &patch, pool, sizeof pool))
      << archive.Reason();
  ASSERT_EQ(4, patch.count);
  // In the outputs' order: records by number, VOICE.BIN, the short records.
  const int from[] = {3, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const PatchFile& want = written.files[from[i]];
    EXPECT_STREQ(want.name, patch.files[i].name);
    EXPECT_EQ(0, std::memcmp(want.sourceSha256, patch.files[i].sourceSha256, kSha256Bytes));
    EXPECT_EQ(0, std::memcmp(want.targetSha256, patch.files[i].targetSha256, kSha256Bytes));
    EXPECT_EQ(Bytes(want.bps, want.bps + want.bpsLength),
              Bytes(patch.files[i].bps, patch.files[i].bps + patch.files[i].bpsLength));
  }
  EXPECT_TRUE(patch.hasReadme);
  EXPECT_EQ("How to apply this patch.\n", std::string(patch.readme, patch.readme + patch.readmeLength));
}

// Looks at the archive with ZipReader instead of PatchArchive, so the names, the order and the
// text of the hash files are pinned independently of the code that reads patches. The .bps entries
// and the hash lines follow the order in written; it is reading that sorts.
TEST(PatchArchiveTest, EntriesAndHashFilesAsWritten) {
  const Bytes zip = WrittenZip();
  static ZipReader reader;
  ASSERT_EQ(ZipReader::Status::kOk, reader.Open(zip.data(), static_cast<int64_t>(zip.size())));
  const char* order[] = {"README.txt", "source.sha256", "target.sha256", "VOICE.BIN.bps",
                         "ZD1279.bps", "ZV004.bps", "ZD000.bps"};
  ASSERT_EQ(7, reader.Count());
  for (int i = 0; i < 7; ++i) {
    const ZipReader::Entry& e = reader.At(i);
    // Names in a ZIP have no terminating zero, so the length has to be given.
    EXPECT_EQ(order[i], std::string(reinterpret_cast<const char*>(e.name), static_cast<size_t>(e.nameLength)));
  }
  static unsigned char text[4096];
  int length = 0;
  ASSERT_EQ(ZipReader::Status::kOk, reader.Extract(1, text, sizeof text, &length));
  EXPECT_EQ(
      "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f  VOICE.BIN\n"
      "101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f  ZD1279\n"
      "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f  ZV004\n"
      "303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f  ZD000\n",
      std::string(text, text + length));
  ASSERT_EQ(ZipReader::Status::kOk, reader.Extract(2, text, sizeof text, &length));
  // Only the first line is compared: 64 digits, 2 spaces, 9 letters of VOICE.BIN and the newline
  // make 76 characters.
  EXPECT_EQ(
      std::string("f0efeeedecebeae9e8e7e6e5e4e3e2e1e0dfdedddcdbdad9d8d7d6d5d4d3d2d1  VOICE.BIN\n"),
      std::string(text, text + length).substr(0, 76));
}

TEST(PatchArchiveTest, UnzipTestsAWrittenPatch) {
  // ReadFile giving no bytes is taken to mean that the program is not installed; the test is then
  // skipped rather than failed.
  if (OnWindows() || ReadFile("/usr/bin/unzip").empty()) GTEST_SKIP() << "needs /usr/bin/unzip";
  ScratchDir dir;
  WriteFile(dir / "patch.zip", WrittenZip());
  // -t makes unzip extract each entry without writing it and compare its CRC, an opinion on the
  // archive from outside this program.
  RunResult run = RunProgram(dir.path(), "/usr/bin/unzip", {"-t", "patch.zip"});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find("No errors detected")) << run.out;
}

struct WriteCase {
  // A case sets the count, the README and the first file only. The lengths are what Write is told;
  // the bytes behind them are filler.
  const char* what;
  int count;
  const char* name;  // of the first file
  int bpsLength;
  int readmeLength;
  const char* reason;
};
// The limits stand as plain numbers in the expected texts, so changing a constant means changing
// them here as well. 1289 is the 1280 records ZD000 to ZD1279 plus the nine names in kFixed below.
const WriteCase kRefusedWrites[] = {
    {"no files", 0, "ZD000", 19, 0, "a patch holds 1 to 1289 files, not 0"},
    {"too many files", kMaxRunOutputs + 1, "ZD000", 19, 0, "a patch holds 1 to 1289 files, not 1290"},
    {"not an output", 1, "ZD1280", 19, 0, "ZD1280 is not a file of this format"},
    {"a .bps too large", 1, "ZD000", kMaxBpsBytes + 1, 0,
     "the patch of ZD000 is 66561 bytes, more than the 66560 allowed"},
    {"a README too large", 1, "ZD000", 19, kMaxReadmeBytes + 1,
     "the README is 65537 bytes, more than the 65536 allowed"},
};

TEST(PatchArchiveTest, RefusesToWriteWhatItWouldNotRead) {
  // Longer than either oversized length, 65537 and 66561, so even code that reads the bytes before
  // refusing them stays inside the buffer.
  static Bytes big(kMaxReadmeBytes + kMaxBpsBytes + 2, 'x');
  for (const WriteCase& t : kRefusedWrites) {
    SCOPED_TRACE(t.what);
    written.count = t.count;
    std::snprintf(written.files[0].name, sizeof written.files[0].name, "%s", t.name);
    written.files[0].bps = big.data();
    written.files[0].bpsLength = t.bpsLength;
    written.readme = reinterpret_cast<const char*>(big.data());
    written.readmeLength = t.readmeLength;
    BufferSink sink(zipBytes, sizeof zipBytes);
    EXPECT_EQ(PatchArchive::Status::kRefused, archive.Write(written, &sink));
    EXPECT_STREQ(t.reason, archive.Reason());
    // A refusal must come before the first byte is written, so that no half-made archive is left
    // in the sink.
    EXPECT_EQ(0u, sink.length());
  }
}

// Entry 2 takes the name that entry 3 already has, so the duplicate is not between the first two
// files.
TEST(PatchArchiveTest, WriteRefusesANameTwice) {
  FillWritten();
  std::snprintf(written.files[2].name, sizeof written.files[2].name, "ZD000");
  BufferSink sink(zipBytes, sizeof zipBytes);
  EXPECT_EQ(PatchArchive::Status::kRefused, archive.Write(written, &sink));
  EXPECT_STREQ("ZD000 is in the patch twice", archive.Reason());
}

// The other side of the refusals above: exactly 65536 bytes of README and 66560 of .bps are
// allowed, both for writing and for reading back. The .bps must be a real BPS patch here, since
// reading refuses one that does not start as such.
TEST(PatchArchiveTest, WriteAtItsLimits) {
  FillWritten();
  static Bytes big(kMaxReadmeBytes, 'x');
  // Static, like the README's bytes, because written keeps pointing at both after the test ends.
  static Bytes bps = BpsOfLength(kMaxBpsBytes);
  written.readme = reinterpret_cast<const char*>(big.data());
  written.readmeLength = kMaxReadmeBytes;
  written.files[0].bps = bps.data();
  written.files[0].bpsLength = kMaxBpsBytes;
  BufferSink sink(zipBytes, sizeof zipBytes);
  ASSERT_EQ(PatchArchive::Status::kOk, archive.Write(written, &sink)) << archive.Reason();
  EXPECT_EQ(PatchArchive::Status::kOk,
            archive.ReadZip(zipBytes, static_cast<int64_t>(sink.length()), &patch, pool, sizeof pool))
      << archive.Reason();
}

TEST(PatchArchiveTest, WriteFailsWithItsSink) {
  FillWritten();
  // 100 bytes cannot hold even the hash files' entries. Running out of room in the sink is
  // kFailed, whereas kRefused is kept for a patch that breaks a rule.
  BufferSink sink(zipBytes, 100);
  EXPECT_EQ(PatchArchive::Status::kFailed, archive.Write(written, &sink));
  EXPECT_STREQ("the archive cannot be written", archive.Reason());
}

TEST(PatchArchiveTest, EveryOutputAtOnce) {
  // Listed in the order reading gives, after the ZD records, so file i can be compared with file i
  // below without a table of places.
  static const char* const kFixed[] = {"VOICE.BIN", "DRIVER1.BIN", "DRIVER2.BIN", "DRIVER3.BIN",
                                       "ZV000", "ZV001", "ZV002", "ZV003", "ZV004"};
  written.count = 0;
  for (int i = 0; i < kMaxRunOutputs; ++i) {
    PatchFile& file = written.files[written.count++];
    if (i < 1280) {
      // %03d pads to three digits and grows to four from 1000 on: ZD007, ZD999, ZD1000.
      std::snprintf(file.name, sizeof file.name, "ZD%03d", i);
    } else {
      std::snprintf(file.name, sizeof file.name, "%s", kFixed[i - 1280]);
    }
    // Marks each file with its own number modulo 256, so file 300 gets 0x2C. Neighbouring files
    // differ, and a hash that slipped to the next file is caught.
    std::memset(file.sourceSha256, i & 0xFF, kSha256Bytes);
    std::memset(file.targetSha256, 0x5A, kSha256Bytes);
    file.bps = kEmptyBps.data();
    file.bpsLength = static_cast<int>(kEmptyBps.size());
  }
  // A null README of length 0 must be accepted by Write.
  written.readme = nullptr;
  written.readmeLength = 0;
  BufferSink sink(zipBytes, sizeof zipBytes);
  ASSERT_EQ(PatchArchive::Status::kOk, archive.Write(written, &sink)) << archive.Reason();
  ASSERT_EQ(PatchArchive::Status::kOk,
            archive.ReadZip(zipBytes, static_cast<int64_t>(sink.length()), &patch, pool, sizeof pool))
      << archive.Reason();
  ASSERT_EQ(kMaxRunOutputs, patch.count);
  for (int i = 0; i < kMaxRunOutputs; ++i) {
    ASSERT_STREQ(written.files[i].name, patch.files[i].name);
    ASSERT_EQ(i & 0xFF, patch.files[i].sourceSha256[0]);
  }
}

// --- The system's zip ---

class RezippedTest : public ::testing::Test {
 protected:
  // Makes the wanted model from the archive as this program wrote it, then lays the same files out
  // on disk for zip to pack. A skip here also keeps the test's body from running.
  void SetUp() override {
    if (OnWindows() || ReadFile("/usr/bin/zip").empty()) GTEST_SKIP() << "needs /usr/bin/zip";
    const Bytes zip = WrittenZip();
    ASSERT_EQ(PatchArchive::Status::kOk,
              archive.ReadZip(zip.data(), static_cast<int64_t>(zip.size()), &patch, pool,
                              sizeof pool));
    // Must be taken now: Zipped reads into the same patch and would overwrite it.
    want_ = Model();
    // The patch's files, as unzipping it into a folder gives them.
    ASSERT_TRUE(MakeDirectory(dir_ / "mypatch"));
    WriteFile(dir_ / "mypatch/README.txt", B(written.readme));
    std::string source, target;
    for (int i = 0; i < written.count; ++i) {
      const PatchFile& file = written.files[i];
      source += Hash(file.sourceSha256) + "  " + file.name + "\n";
      target += Hash(file.targetSha256) + "  " + file.name + "\n";
      WriteFile(dir_ / ("mypatch/" + std::string(file.name) + ".bps"), file.bps,
                static_cast<size_t>(file.bpsLength));
    }
    WriteFile(dir_ / "mypatch/source.sha256", B(source));
    WriteFile(dir_ / "mypatch/target.sha256", B(target));
  }
  // Packs what args name, run from the scratch folder so that the entries start with "mypatch/",
  // then reads the result and returns its model. Options such as -0 are simply passed in front of
  // the folder.
  std::vector<std::string> Zipped(std::vector<std::string> args) {
    args.insert(args.begin(), {"-q", "-r", "out.zip"});
    RunResult run = RunProgram(dir_.path(), "/usr/bin/zip", args);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    zip_ = ReadFile(dir_ / "out.zip");
    EXPECT_EQ(PatchArchive::Status::kOk,
              archive.ReadZip(zip_.data(), static_cast<int64_t>(zip_.size()), &patch, pool,
                              sizeof pool))
        << archive.Reason();
    return Model();
  }
  // googletest builds a new fixture object for each test, so every test has a folder of its own
  // and no out.zip of another that zip would update.
  ScratchDir dir_;
  std::vector<std::string> want_;
  Bytes zip_;  // read while the model is compared
};

// zip deflates by default, and -r also adds an entry for the folder itself, which reading must
// pass over.
TEST_F(RezippedTest, TopFolderDeflated) { EXPECT_EQ(want_, Zipped({"mypatch"})); }
// -0 stores the files uncompressed, so the reader's other method is used as well.
TEST_F(RezippedTest, TopFolderStored) { EXPECT_EQ(want_, Zipped({"-0", "mypatch"})); }
// The "._" files lie under __MACOSX, a second top folder; without the rule that ignores it, they
// would be refused as lying in a different folder. The entry "mypatch/empty/" shows that an empty
// subfolder is ignored too, while a file in one is refused.
TEST_F(RezippedTest, MacFolderAndDirectoryEntries) {
  ASSERT_TRUE(MakeDirectory(dir_ / "__MACOSX"));
  ASSERT_TRUE(MakeDirectory(dir_ / "__MACOSX/mypatch"));
  WriteFile(dir_ / "__MACOSX/mypatch/._ZD000.bps", B("resource fork"));
  WriteFile(dir_ / "__MACOSX/._mypatch", B("resource fork"));
  ASSERT_TRUE(MakeDirectory(dir_ / "mypatch/empty"));  // a directory entry in the folder
  EXPECT_EQ(want_, Zipped({"mypatch", "__MACOSX"}));
}
// Runs inside mypatch so that the names have no folder in front, and therefore cannot use Zipped.
// The archive goes one level up, outside the folder being packed.
TEST_F(RezippedTest, AtTheTop) {
  std::vector<std::string> args = {"-q", "-r", "../out.zip", "."};
  ASSERT_EQ(0, RunProgram(dir_ / "mypatch", "/usr/bin/zip", args).exitStatus);
  zip_ = ReadFile(dir_ / "out.zip");
  ASSERT_EQ(PatchArchive::Status::kOk,
            archive.ReadZip(zip_.data(), static_cast<int64_t>(zip_.size()), &patch, pool,
                            sizeof pool))
      << archive.Reason();
  EXPECT_EQ(want_, Model());
}

// --- Reading: what is accepted ---

struct GoodCase {
  const char* what;
  Files files;
  // How many .bps files the patch must give, not how many entries are in files.
  int count;
};

// Each case changes one thing from a good patch. With the line ends, a carriage return before the
// newline is dropped, and blank lines and those starting with "#" are skipped, leaving two files.
// The two largest sizes are the limits themselves, 66560 and 65536 bytes.
std::vector<GoodCase> GoodCases() {
  return {
      {"the smallest patch", Good(), 1},
      {"no README", Without(Good(), "README.txt"), 1},
      {"in one folder", {{"p/README.txt", B("r")}, {"p/source.sha256", B(Line('a', "ZD000"))},
                         {"p/target.sha256", B(Line('b', "ZD000"))}, {"p/ZD000.bps", kEmptyBps}}, 1},
      {"folder and directory entries ignored",
       {{"p/", {}}, {"p/sub/", {}}, {"__MACOSX/p/._ZD000.bps", B("x")}, {"__MACOSX/", {}},
        {"p/source.sha256", B(Line('a', "ZD000"))}, {"p/target.sha256", B(Line('b', "ZD000"))},
        {"p/ZD000.bps", kEmptyBps}}, 1},
      {"' *' and upper-case hex", With(Good(), "source.sha256", B(Line('F', "ZD000", " *"))), 1},
      {"no final newline",
       With(Good(), "source.sha256", B(std::string(64, 'a') + "  ZD000")), 1},
      // As sha256sum -c takes them.
      {"CR LF line ends, blank lines and comments",
       With(With(With(Good(), "ZV004.bps", kEmptyBps), "source.sha256",
                 B("# made by hand\r\n\r\n" + std::string(64, 'a') + "  ZD000\r\n\n" +
                   std::string(64, 'a') + "  ZV004\r\n\r\n")),
            "target.sha256", B(Line('b', "ZD000") + "\n" + Line('b', "ZV004"))),
       2},
      {"the last record, a fixed extract, the last short record, a four-digit record",
       {{"source.sha256", B(Line('a', "ZD1279") + Line('a', "DRIVER3.BIN") + Line('a', "ZV004") +
                            Line('a', "ZD1000"))},
        {"target.sha256", B(Line('b', "ZV004") + Line('b', "ZD1000") + Line('b', "DRIVER3.BIN") +
                            Line('b', "ZD1279"))},
        {"ZD1279.bps", kEmptyBps}, {"ZV004.bps", kEmptyBps}, {"DRIVER3.BIN.bps", kEmptyBps},
        {"ZD1000.bps", kEmptyBps}}, 4},
      {"a .bps of the largest size", With(Good(), "ZD000.bps", BpsOfLength(kMaxBpsBytes)), 1},
      {"a README of the largest size", With(Good(), "README.txt", Bytes(kMaxReadmeBytes, 'r')), 1},
  };
}

TEST(PatchArchiveReadTest, Accepted) {
  for (const GoodCase& t : GoodCases()) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(PatchArchive::Status::kOk, ReadFiles(t.files)) << archive.Reason();
    EXPECT_EQ(t.count, patch.count);
  }
}

// The two hash files list their names in opposite orders, and all four hashes differ, so hashes
// matched by line number instead of by name would fail. The upper-case "A" must come back as "a",
// and ZD042 before ZV000 though it is listed later.
TEST(PatchArchiveReadTest, HashesAndOrder) {
  Files files = {{"source.sha256", B(Line('A', "ZV000") + Line('1', "ZD042"))},
                 {"target.sha256", B(Line('2', "ZD042") + Line('c', "ZV000"))},
                 {"ZV000.bps", kEmptyBps},
                 {"ZD042.bps", kEmptyBps}};
  ASSERT_EQ(PatchArchive::Status::kOk, ReadFiles(files)) << archive.Reason();
  ASSERT_EQ(2, patch.count);
  EXPECT_STREQ("ZD042", patch.files[0].name);
  EXPECT_EQ(std::string(64, '1'), Hash(patch.files[0].sourceSha256));
  EXPECT_EQ(std::string(64, '2'), Hash(patch.files[0].targetSha256));
  EXPECT_STREQ("ZV000", patch.files[1].name);
  EXPECT_EQ(std::string(64, 'a'), Hash(patch.files[1].sourceSha256));
  EXPECT_EQ(std::string(64, 'c'), Hash(patch.files[1].targetSha256));
  EXPECT_FALSE(patch.hasReadme);
}

// Only README.txt and the .bps files use up the capacity: 7 + 19 = 26 is enough, although the two
// hash files have 72 bytes each.
TEST(PatchArchiveReadTest, PoolOfExactlyTheFilesSize) {
  const Files files = Good();  // README of 7, .bps of 19
  EXPECT_EQ(PatchArchive::Status::kOk, ReadFiles(files, 26)) << archive.Reason();
  // 25 is one byte short, 7 holds the README but nothing of the .bps, and 0 holds nothing. The
  // message is the same each time, with the capacity filled in.
  for (int capacity : {25, 7, 0}) {
    SCOPED_TRACE(capacity);
    EXPECT_EQ(PatchArchive::Status::kRefused, ReadFiles(files, capacity));
    EXPECT_EQ("its files and README.txt are more than the " + std::to_string(capacity) +
                  " bytes a patch may hold",
              archive.Reason());
  }
}

// --- Reading: one broken rule each ---

struct RefusedCase {
  const char* what;
  Files files;
  const char* reason;
};

// The common end of the message for a name that does not belong in a patch; the name itself goes
// in front.
const char* const kNotAPatchFile =
    " is not a file of a patch (NAME.bps for an output NAME, source.sha256, target.sha256, "
    "README.txt)";

std::string NotAFile(const std::string& name) { return name + kNotAPatchFile; }

// The expected message is the second half of each pair, a std::string that owns its text, because
// many messages are joined here from local strings that are gone when the function returns.
std::vector<std::pair<RefusedCase, std::string>> RefusedCases() {
  const Files good = Good();
  const std::string folders =
      " lie in different folders; a patch's files lie at its top or in one folder";
  const std::string subfolder = " lies in a subfolder; a patch's files lie at its top or in one folder";
  std::vector<std::pair<RefusedCase, std::string>> cases;
  auto add = [&cases](const char* what, Files files, const std::string& reason) {
    cases.push_back({{what, files, nullptr}, reason});
  };
  // Near misses: one past the last record, four digits with a leading zero, two digits, lower
  // case, the wrong case of an ending, an output without .bps. "ZD000.bps.bps" loses one ending
  // and leaves "ZD000.bps", which is no output, and "__MACOSX" without a slash is a file, not the
  // ignored folder.
  for (const char* name : {"notes.txt", "ZD1280.bps", "ZD0042.bps", "ZD42.bps", "zd000.bps",
                           "ZV005.bps", "DRIVER4.BIN.bps", ".bps", "ZD000", "ZD000.BPS",
                           "README.TXT", "ZD000.bps.bps", "__MACOSX"}) {
    add(name, With(good, name, kEmptyBps), NotAFile(name));
  }
  // README.txt lies at the top and sub/ZD000.bps comes last, so the message names the first file
  // and the one that disagrees with it. With a single file, as in the next two cases, the
  // complaint is about the subfolder instead.
  add("a subfolder", With(Without(good, "ZD000.bps"), "sub/ZD000.bps", kEmptyBps),
      "README.txt and sub/ZD000.bps" + folders);
  add("a subfolder of the folder", {{"p/sub/ZD000.bps", kEmptyBps}}, "p/sub/ZD000.bps" + subfolder);
  add("an empty folder name", {{"/ZD000.bps", kEmptyBps}}, "/ZD000.bps" + subfolder);
  add("two folders", {{"a/ZD000.bps", kEmptyBps}, {"b/source.sha256", B(Line('a', "ZD000"))}},
      "a/ZD000.bps and b/source.sha256" + folders);
  // "a" is how "ab" begins, so the whole folder name must be compared, not only as many letters as
  // the shorter one has.
  add("a folder named like another's start", {{"ab/ZD000.bps", kEmptyBps}, {"a/README.txt", B("r")}},
      "ab/ZD000.bps and a/README.txt" + folders);
  add("a folder, then the top", {{"a/ZD000.bps", kEmptyBps}, {"README.txt", B("r")}},
      "a/ZD000.bps and README.txt" + folders);
  // Added directly, because With would replace the first ZD000.bps.
  Files twice = good;
  twice.emplace_back("ZD000.bps", kEmptyBps);
  add("a .bps twice", twice, "ZD000.bps is in the patch twice");
  Files readmeTwice = good;
  readmeTwice.emplace_back("README.txt", B("again"));
  add("README.txt twice", readmeTwice, "README.txt is in the patch twice");
  add("no .bps", Without(good, "ZD000.bps"), "the patch holds no .bps file");
  add("nothing at all", {}, "the patch holds no .bps file");
  // Directory entries and the files under __MACOSX do not count, so this is the same as an empty
  // patch.
  add("only ignored entries", {{"p/", {}}, {"__MACOSX/x", B("x")}}, "the patch holds no .bps file");
  add("no source.sha256", Without(good, "source.sha256"),
      "the patch holds .bps files but no source.sha256");
  add("no target.sha256", Without(good, "target.sha256"),
      "the patch holds .bps files but no target.sha256");
  // ZD001 is missing from both hash files; the message shows that source.sha256 is checked first.
  // The next case lists it there to reach the check of target.sha256.
  add("a .bps without a source line", With(good, "ZD001.bps", kEmptyBps),
      "ZD001.bps has no line in source.sha256");
  add("a .bps without a target line",
      With(With(good, "ZD001.bps", kEmptyBps), "source.sha256",
           B(Line('a', "ZD000") + Line('a', "ZD001"))),
      "ZD001.bps has no line in target.sha256");
  add("a source line without its .bps",
      With(good, "source.sha256", B(Line('a', "ZD000") + Line('a', "ZV001"))),
      "source.sha256 lists ZV001, but the patch has no ZV001.bps");
  add("a target line without its .bps",
      With(good, "target.sha256", B(Line('a', "DRIVER2.BIN") + Line('a', "ZD000"))),
      "target.sha256 lists DRIVER2.BIN, but the patch has no DRIVER2.BIN.bps");
  add("a file listed twice", With(good, "target.sha256", B(Line('a', "ZD000") + Line('b', "ZD000"))),
      "target.sha256 lists ZD000 twice");
  // At 11 characters DRIVER1.BIN is the longest output name. It has no line in source.sha256
  // either, yet the duplicate is what is reported: a name listed twice is noticed before missing
  // lines are looked for.
  add("the longest name listed twice",
      With(With(good, "DRIVER1.BIN.bps", kEmptyBps), "target.sha256",
           B(Line('a', "ZD000") + Line('a', "DRIVER1.BIN") + Line('b', "DRIVER1.BIN"))),
      "target.sha256 lists DRIVER1.BIN twice");
  const std::string noHash = " of source.sha256 does not start with 64 hexadecimal digits";
  const std::string noSeparator = " of source.sha256 has no \"  \" or \" *\" after its hash";
  struct Malformed {
    const char* what;
    std::string text;
    std::string reason;
  };
  // A line is checked from left to right: 64 digits, separator, name. So 65 digits fail at the
  // separator, where the extra digit stands. A line of spaces is not blank, and "#" starts a
  // comment only at the start of a line. In a message, a control character in a name is shown as
  // "?".
  const Malformed kMalformed[] = {
      {"63 digits", std::string(63, 'a') + "  ZD000\n", "line 1" + noHash},
      {"a digit not hex", std::string(63, 'a') + "g  ZD000\n", "line 1" + noHash},
      {"65 digits", std::string(65, 'a') + "  ZD000\n", "line 1" + noSeparator},
      {"one space", std::string(64, 'a') + " ZD000\n", "line 1" + noSeparator},
      {"a tab", std::string(64, 'a') + "\tZD000\n", "line 1" + noSeparator},
      {"a space and a plus", std::string(64, 'a') + " +ZD000\n", "line 1" + noSeparator},
      {"nothing after the hash", std::string(64, 'a') + "\n", "line 1" + noSeparator},
      {"no name", std::string(64, 'a') + "  \n",
       "line 1 of source.sha256 names \"\", which is no file of this format"},
      {"the .bps name", Line('a', "ZD000.bps"),
       "line 1 of source.sha256 names \"ZD000.bps\", which is no file of this format"},
      {"a carriage return inside the name", std::string(64, 'a') + "  ZD\r000\r\n",
       "line 1 of source.sha256 names \"ZD?000\", which is no file of this format"},
      {"a line of spaces", Line('a', "ZD000") + "  \n", "line 2" + noHash},
      {"a comment after the hash", Line('a', "ZD000", "  #"),
       "line 1 of source.sha256 names \"#ZD000\", which is no file of this format"},
      {"a space before the hash", " " + Line('a', "ZD000"), "line 1" + noHash},
  };
  for (const Malformed& m : kMalformed) {
    cases.push_back({{m.what, With(good, "source.sha256", B(m.text)), nullptr}, m.reason});
  }
  // One byte over each limit, next to the accepted cases of exactly the limit. The file is a
  // well-formed BPS patch, so only its size can be the reason.
  add("a .bps one byte too large", With(good, "ZD000.bps", BpsOfLength(kMaxBpsBytes + 1)),
      "ZD000.bps is 66561 bytes, more than the 66560 allowed");
  add("a README one byte too large", With(good, "README.txt", Bytes(kMaxReadmeBytes + 1, 'r')),
      "README.txt is 65537 bytes, more than the 65536 allowed");
  // All "a", which would fail as a line with no separator if it were parsed; the size is checked
  // before that. 101831 bytes is exactly 1289 lines of 79: 64 digits, a separator of 2, a name of
  // 11 and CR LF.
  add("a hash file one byte too large",
      With(good, "source.sha256", Bytes(kMaxHashFileBytes + 1, 'a')),
      "source.sha256 is 101832 bytes, more than the 101831 allowed");
  // The reason comes from the check of the BPS patch itself and is passed on behind the file's
  // name.
  add("a .bps that is none", With(good, "ZD000.bps", B("not a BPS patch at all")),
      "ZD000.bps: not a BPS patch: it does not start with \"BPS1\"");
  return cases;
}

TEST(PatchArchiveReadTest, Refused) {
  for (const auto& row : RefusedCases()) {
    SCOPED_TRACE(row.first.what);
    EXPECT_EQ(PatchArchive::Status::kRefused, ReadFiles(row.first.files));
    EXPECT_EQ(row.second, archive.Reason());
  }
}

// The second read is refused although its README.txt is good, so the test shows both that the
// first patch is cleared and that nothing of the refused one is kept.
TEST(PatchArchiveReadTest, NothingOfAnEarlierPatchIsLeft) {
  ASSERT_EQ(PatchArchive::Status::kOk, ReadFiles(Good()));
  EXPECT_EQ(PatchArchive::Status::kRefused, ReadFiles(Without(Good(), "ZD000.bps")));
  EXPECT_EQ(0, patch.count);
  EXPECT_EQ(0, patch.readmeLength);
  EXPECT_FALSE(patch.hasReadme);
  EXPECT_EQ(nullptr, patch.readme);
}

TEST(PatchArchiveReadTest, RefusalsOfTheZip) {
  Bytes zip = WrittenZip();
  // A ZIP's end record lies at its end, so the first 100 bytes of this archive have none.
  EXPECT_EQ(PatchArchive::Status::kRefused,
            archive.ReadZip(zip.data(), 100, &patch, pool, sizeof pool));
  EXPECT_STREQ("not a ZIP archive, or cut short: it has no end record", archive.Reason());
  // The last entry's CRC32 in the central directory.
  static ZipReader reader;
  ASSERT_EQ(ZipReader::Status::kOk, reader.Open(zip.data(), static_cast<int64_t>(zip.size())));
  // The reader's name points into zip itself, so subtracting gives its offset. In the central
  // directory a fixed header of 46 bytes precedes the name and has the CRC32 at byte 16. Entry 6
  // is the last of seven, ZD000.bps.
  const size_t crcAt = static_cast<size_t>(reader.At(6).name - zip.data()) - 46 + 16;
  // One changed bit is enough: the local header still has the old CRC32, and the two copies no
  // longer agree.
  zip[crcAt] ^= 1;
  EXPECT_EQ(PatchArchive::Status::kRefused,
            archive.ReadZip(zip.data(), static_cast<int64_t>(zip.size()), &patch, pool, sizeof pool));
  EXPECT_STREQ(
      "ZD000.bps cannot be extracted: the local header of ZD000.bps disagrees with the central "
      "directory on its size or CRC32",
      archive.Reason());
}

// A refused entry of a ZIP is named as the patch's other messages name
// its files: cut short after 80 bytes.
TEST(PatchArchiveReadTest, ARefusedEntryIsNamedCutShort) {
  // PatchArchive::Write puts files at the top and refuses a .bps this large, so the archive has to
  // be built with ZipWriter directly.
  static ZipWriter writer;
  // Longer than the 80 bytes a message shows, so the cut falls inside the folder's name and
  // neither the slash nor "ZD000.bps" is seen.
  const std::string folder(100, 'f');
  const std::string hashes = std::string(64, '0') + "  ZD000\n";
  // The content is no BPS patch, but its size is refused first.
  const Bytes bps(kMaxBpsBytes + 1, 'x');
  BufferSink sink(zipBytes, sizeof zipBytes);
  writer.Begin(&sink);
  for (const char* name : {"/source.sha256", "/target.sha256"}) {
    ASSERT_EQ(ZipWriter::Status::kOk,
              writer.Add((folder + name).c_str(),
                         reinterpret_cast<const unsigned char*>(hashes.data()),
                         static_cast<int>(hashes.size())));
  }
  ASSERT_EQ(ZipWriter::Status::kOk, writer.Add((folder + "/ZD000.bps").c_str(), bps.data(),
                                               static_cast<int>(bps.size())));
  ASSERT_EQ(ZipWriter::Status::kOk, writer.Finish());
  EXPECT_EQ(PatchArchive::Status::kRefused,
            archive.ReadZip(zipBytes, static_cast<int64_t>(sink.length()), &patch, pool, sizeof pool));
  EXPECT_EQ(std::string(80, 'f') + "... is " + std::to_string(kMaxBpsBytes + 1) +
                " bytes, more than the " + std::to_string(kMaxBpsBytes) + " allowed",
            archive.Reason());
}

TEST(PatchArchiveReadTest, ZipTruncatedAtEveryLength) {
  const Bytes zip = WrittenZip();
  // Tries every seventh length from 0, the empty input, and never the full one. Each cut takes
  // away at least the last byte of the end record, so none may be accepted.
  for (size_t n = 0; n < zip.size(); n += 7) {
    SCOPED_TRACE(n);
    EXPECT_EQ(PatchArchive::Status::kRefused,
              archive.ReadZip(zip.data(), static_cast<int64_t>(n), &patch, pool, sizeof pool));
  }
}

// A source whose listing or reading fails, as a directory's can.
class FailingSource : public FileSource {
 public:
  // true makes the listing fail; false lets it succeed and leaves the failure to the first Read.
  explicit FailingSource(bool listFails) : listFails_(listFails) {}
  Status Read(const char*, unsigned char*, int, int64_t*, char*, int) override {
    // The archive's message takes its text from errno, so it has to be set before the failure is
    // returned.
    errno = EIO;
    return Status::kFailed;
  }
  bool List(void (*visit)(const char* name, void* context), void* context) override {
    errno = EIO;
    if (listFails_) return false;
    // The names of a complete patch, so that no rule about missing files is broken before a file
    // is read.
    for (const char* name : {"ZD000.bps", "source.sha256", "target.sha256"}) visit(name, context);
    return true;
  }
  // Goes in front of a file's name in the messages about reading it, as in "DIR/source.sha256".
  const char* Prefix() const override { return "DIR/"; }

 private:
  bool listFails_;
};

// Both are kFailed, not kRefused, since nothing is known to be wrong with the patch. The second
// message also shows that source.sha256 is read before ZD000.bps, though it is listed after it.
TEST(PatchArchiveReadTest, FailuresOfTheSource) {
  FailingSource unlisted(true);
  EXPECT_EQ(PatchArchive::Status::kFailed, archive.Read(unlisted, &patch, pool, sizeof pool));
  EXPECT_EQ("the patch cannot be listed: " + std::string(std::strerror(EIO)), archive.Reason());
  FailingSource unread(false);
  EXPECT_EQ(PatchArchive::Status::kFailed, archive.Read(unread, &patch, pool, sizeof pool));
  EXPECT_EQ("DIR/source.sha256: " + std::string(std::strerror(EIO)), archive.Reason());
}

}  // namespace
