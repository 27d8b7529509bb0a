// The ZIP writer and reader: the writer's bytes pinned by hand, checked by
// unzip; the reader over archives built here field by field (a builder
// independent of the writer), over archives of the system's zip, and over
// a table of hostile archives, each with its one status.
#include "patch/zip_reader.h"
#include "patch/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;

ZipWriter writer;  // as the programs keep them: one, reused
// ReadAll leaves it open on the bytes it was given, so a test that calls At or Find on it
// afterwards must keep those bytes alive.
ZipReader reader;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

uint32_t Crc(const Bytes& bytes) {
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Window bits of -15 give the bare stream a ZIP entry holds. One Z_FINISH call has to end it, so
// out gets 64 spare bytes for short contents that deflate cannot shrink. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
Bytes RawDeflate(const Bytes& data) {
  z_stream s;
  std::memset(&s, 0, sizeof s);
  EXPECT_EQ(Z_OK, deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
  Bytes out(data.size() + 64);
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, deflate(&s, Z_FINISH));
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Low byte first, as ZIP stores its numbers; bits above the sixteenth are dropped.
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<unsigned char>(v));
  b->push_back(static_cast<unsigned char>(v >> 8));
}
// 0x04034B50 goes out as 50 4B 03 04, the "PK" bytes a local header starts with.
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Set16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<unsigned char>(v);
  (*b)[at + 1] = static_cast<unsigned char>(v >> 8);
}
void Set32(Bytes* b, size_t at, uint32_t v) {
  Set16(b, at, v & 0xFFFF);
  Set16(b, at + 2, v >> 16);
}

// An archive spelled field by field, so that any field can be wrong.
struct RawEntry {
  std::string name;
  Bytes content;
  int method = 8;
  int flags = 0;
  // Anything but kNone also makes Build set flag bit 3 and write zeros for the local CRC32 and
  // sizes.
  enum Descriptor { kNone, kSigned, kUnsigned } descriptor = kNone;
  // Overrides of what the fields would say (-1: the true value).
  std::string localName;  // "": name
  // Sixty-four bits wide so that 0xFFFFFFFF can be asked for and still differ from -1. crc,
  // compressedSize and size go to the directory, the local header and the descriptor alike, which
  // then agree on the wrong value; localMethod and localCrc change the local header alone.
  int64_t localMethod = -1, localCrc = -1, crc = -1, compressedSize = -1, size = -1;
  int localExtra = 0;
  Bytes data;  // "": content deflated or stored
};

struct RawZip {
  std::vector<RawEntry> entries;
  // These change the end record alone; the directory itself is still built from entries.
  int64_t count = -1, directoryOffset = -1, directorySize = -1;
  int disk = 0;
  std::string comment;

  // Local headers and data go to out while the directory grows beside it, because the directory
  // comes after all entries but needs each one's offset. Lengths and offsets are taken from what
  // was really built unless an override says otherwise.
  Bytes Build() const {
    Bytes out, directory;
    for (const RawEntry& e : entries) {
      // Only method 8 is deflated; another number, such as 12, just labels plain content.
      Bytes data = !e.data.empty() ? e.data : e.method == 8 ? RawDeflate(e.content) : e.content;
      // Taken from content, not from data, so that replaced data disagrees with the declared
      // CRC32.
      uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc) : Crc(e.content);
      uint32_t csize = e.compressedSize >= 0 ? static_cast<uint32_t>(e.compressedSize)
                                             : static_cast<uint32_t>(data.size());
      uint32_t size = e.size >= 0 ? static_cast<uint32_t>(e.size)
                                  : static_cast<uint32_t>(e.content.size());
      const std::string& localName = e.localName.empty() ? e.name : e.localName;
      const uint32_t offset = static_cast<uint32_t>(out.size());
      const int flags = e.flags | (e.descriptor != RawEntry::kNone ? 8 : 0);
      const bool zeros = e.descriptor != RawEntry::kNone;
      // Thirty fixed bytes: flags at 6, method at 8, CRC32 at 14, compressed size at 18, size at
      // 22, name length at 26, extra length at 28. The cases below that change single bytes rely
      // on these offsets.
      Put32(&out, 0x04034B50);
      Put16(&out, 20);
      Put16(&out, static_cast<uint32_t>(flags));
      Put16(&out, static_cast<uint32_t>(e.localMethod >= 0 ? e.localMethod : e.method));
      Put16(&out, 0);
      // The date 1 January 1980: year 0 counted from 1980, month 1 in the bits from 5 up, day 1 in
      // the low five, so 32 + 1.
      Put16(&out, 0x21);
      Put32(&out, zeros ? 0 : e.localCrc >= 0 ? static_cast<uint32_t>(e.localCrc) : crc);
      Put32(&out, zeros ? 0 : csize);
      Put32(&out, zeros ? 0 : size);
      Put16(&out, static_cast<uint32_t>(localName.size()));
      Put16(&out, static_cast<uint32_t>(e.localExtra));
      out.insert(out.end(), localName.begin(), localName.end());
      out.insert(out.end(), static_cast<size_t>(e.localExtra), 0);
      out.insert(out.end(), data.begin(), data.end());
      if (e.descriptor == RawEntry::kSigned) Put32(&out, 0x08074B50);
      if (e.descriptor != RawEntry::kNone) {
        Put32(&out, crc);
        Put32(&out, csize);
        Put32(&out, size);
      }
      // Forty-six fixed bytes: name length at 28, starting disk at 34, local offset at 42.
      Put32(&directory, 0x02014B50);
      Put16(&directory, 20);
      Put16(&directory, 20);
      Put16(&directory, static_cast<uint32_t>(flags));
      Put16(&directory, static_cast<uint32_t>(e.method));
      Put16(&directory, 0);
      Put16(&directory, 0x21);
      Put32(&directory, crc);
      Put32(&directory, csize);
      Put32(&directory, size);
      Put16(&directory, static_cast<uint32_t>(e.name.size()));
      Put16(&directory, 0);  // extra
      Put16(&directory, 0);  // comment
      Put16(&directory, 0);  // disk
      Put16(&directory, 0);
      Put32(&directory, 0);
      Put32(&directory, offset);
      directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    const uint32_t directoryAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    // Both entry counts get the same n, so an override still passes the reader's test for a single
    // disk.
    const uint32_t n = static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(entries.size()));
    Put32(&out, 0x06054B50);
    Put16(&out, static_cast<uint32_t>(disk));
    Put16(&out, static_cast<uint32_t>(disk));
    Put16(&out, n);
    Put16(&out, n);
    Put32(&out, directorySize >= 0 ? static_cast<uint32_t>(directorySize)
                                   : static_cast<uint32_t>(directory.size()));
    Put32(&out, directoryOffset >= 0 ? static_cast<uint32_t>(directoryOffset) : directoryAt);
    Put16(&out, static_cast<uint32_t>(comment.size()));
    out.insert(out.end(), comment.begin(), comment.end());
    return out;
  }
};

RawEntry Entry(const std::string& name, const std::string& content, int method = 8) {
  RawEntry e;
  e.name = name;
  e.content = B(content);
  e.method = method;
  return e;
}

// Opens bytes and extracts every entry: "" if all is read, else the
// reason of the first refusal, prefixed with the status.
struct Outcome {
  ZipReader::Status status;
  std::string reason;
  std::vector<std::string> contents;
};
Outcome ReadAll(const Bytes& bytes, int capacity = 1 << 20) {
  Outcome outcome;
  outcome.status = reader.Open(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (outcome.status != ZipReader::Status::kOk) {
    outcome.reason = reader.Reason();
    return outcome;
  }
  std::vector<unsigned char> buffer(static_cast<size_t>(capacity) + 1);
  for (int i = 0; i < reader.Count(); ++i) {
    int length = -1;
    outcome.status = reader.Extract(i, buffer.data(), capacity, &length);
    if (outcome.status != ZipReader::Status::kOk) {
      outcome.reason = reader.Reason();
      return outcome;
    }
    outcome.contents.emplace_back(buffer.begin(), buffer.begin() + length);
  }
  return outcome;
}

// buffer is overwritten by each call, but the caller gets a copy, so two results can be compared.
// Begin starts the shared writer afresh. A failed Add is reported without stopping the rest.
Bytes Written(const std::vector<std::pair<std::string, Bytes>>& entries) {
  static unsigned char buffer[1 << 21];
  BufferSink sink(buffer, sizeof buffer);
  writer.Begin(&sink);
  for (const auto& entry : entries) {
    EXPECT_EQ(ZipWriter::Status::kOk,
              writer.Add(entry.first.c_str(), entry.second.data(),
                         static_cast<int>(entry.second.size())))
        << writer.Reason();
  }
  EXPECT_EQ(ZipWriter::Status::kOk, writer.Finish()) << writer.Reason();
  return Bytes(buffer, buffer + sink.length());
}

// A linear congruential generator: the same seed gives the same bytes, and unsigned overflow
// simply wraps. Bits 16 to 23 are taken because the lowest bits of such a generator repeat after
// short periods. The result barely deflates, which the tests with large entries need.
Bytes Pattern(size_t length, unsigned seed) {
  Bytes bytes(length);
  for (unsigned char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

// --- The writer ---

TEST(ZipWriterTest, OneEntryKnownAnswer) {
  // The local record is 30 + 5 + 7 = 42 bytes, so the directory starts at 0x2A; it is 46 + 5 = 51
  // bytes, or 0x33. With the 22 bytes of the end record the archive has 115. Numbers are
  // little-endian: the CRC32 0x3610A686 appears as 86 A6 10 36.
  const Bytes want = {
      // local header
      0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x08,  // signature, version 2.0, UTF-8
      0x08, 0x00, 0x00, 0x00, 0x21, 0x00,              // deflated, 00:00, 1980-01-01
      0x86, 0xA6, 0x10, 0x36,                          // CRC32 of "hello"
      0x07, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // 7 bytes deflated, 5 plain
      0x05, 0x00, 0x00, 0x00, 'a', '.', 't', 'x', 't',  // name of 5, no extra
      0xCB, 0x48, 0xCD, 0xC9, 0xC9, 0x07, 0x00,        // "hello" deflated (one fixed block)
      // central directory, at 42
      0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x08, 0x08, 0x00,
      0x00, 0x00, 0x21, 0x00, 0x86, 0xA6, 0x10, 0x36, 0x07, 0x00, 0x00, 0x00,
      0x05, 0x00, 0x00, 0x00,                          // 5 bytes plain
      0x05, 0x00, 0x00, 0x00, 0x00, 0x00,              // name 5, no extra, no comment
      0x00, 0x00, 0x00, 0x00,                          // disk 0, internal attributes
      0x00, 0x00, 0x00, 0x00,                          // external attributes
      0x00, 0x00, 0x00, 0x00,                          // local header at 0
      'a', '.', 't', 'x', 't',
      // end record
      0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x33, 0x00, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00,  // directory of 51 bytes at 42
      0x00, 0x00};
  EXPECT_EQ(want, Written({{"a.txt", B("hello")}}));
}

TEST(ZipWriterTest, SameEntriesSameBytes) {
  std::vector<std::pair<std::string, Bytes>> entries = {{"x/a", Pattern(5000, 1)},
                                                        {"x/b", B("")}};
  EXPECT_EQ(Written(entries), Written(entries));
}

TEST(ZipWriterTest, ReaderReadsWhatItWrites) {
  std::vector<std::pair<std::string, Bytes>> entries = {
      {"empty", B("")}, {"dir/text.txt", B("some text\n")}, {"random.bin", Pattern(100000, 2)},
      {"zeros.bin", Bytes(70000, 0)}, {"\xC3\xA9t\xC3\xA9.txt", B("utf-8 name")}};
  const Bytes bytes = Written(entries);  // the reader keeps pointing into it
  Outcome outcome = ReadAll(bytes);
  ASSERT_EQ(ZipReader::Status::kOk, outcome.status) << outcome.reason;
  ASSERT_EQ(entries.size(), outcome.contents.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(Text(entries[i].second), outcome.contents[i]);
    // At returns a name that points into bytes and has no NUL, hence the explicit length.
    EXPECT_EQ(entries[i].first, std::string(reinterpret_cast<const char*>(reader.At(static_cast<int>(i)).name),
                                            static_cast<size_t>(reader.At(static_cast<int>(i)).nameLength)));
  }
}

// Entries whose deflated bytes the writer cannot keep while it learns
// their size (over 128 KiB of them) are deflated again as they are
// written, around one that it keeps.
TEST(ZipWriterTest, EntriesTooLargeToKeep) {
  // Noise stays near its full size when deflated, so 300000 and 600000 bytes pass the 131072 that
  // can be kept and 1000 does not. With the small one in the middle, the writer changes over in
  // both directions.
  const std::vector<std::pair<std::string, Bytes>> entries = {
      {"large.bin", Pattern(300000, 4)}, {"small.bin", Pattern(1000, 5)},
      {"larger.bin", Pattern(600000, 6)}};
  const Bytes bytes = Written(entries);
  Outcome outcome = ReadAll(bytes);
  ASSERT_EQ(ZipReader::Status::kOk, outcome.status) << outcome.reason;
  ASSERT_EQ(entries.size(), outcome.contents.size());
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(Text(entries[i].second), outcome.contents[i]);
}

TEST(ZipWriterTest, UnzipTestsWhatItWrites) {
  if (OnWindows() || ReadFile("/usr/bin/unzip").empty()) GTEST_SKIP() << "needs /usr/bin/unzip";
  ScratchDir dir;
  WriteFile(dir / "out.zip", Written({{"top/README.txt", B("read me\n")},
                                      {"top/empty", B("")},
                                      {"top/data.bin", Pattern(40000, 3)}}));
  // -t makes unzip read each entry and compare its CRC32; -p below writes one entry to standard
  // output, where it can be compared byte by byte.
  RunResult run = RunProgram(dir.path(), "/usr/bin/unzip", {"-t", "out.zip"});
  EXPECT_EQ(0, run.exitStatus) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.out.find("No errors detected")) << run.out;
  run = RunProgram(dir.path(), "/usr/bin/unzip", {"-p", "out.zip", "top/data.bin"});
  EXPECT_EQ(Text(Pattern(40000, 3)), run.out);
}

TEST(ZipWriterTest, NameLengthsAtTheirEdges) {
  unsigned char buffer[4096];
  BufferSink sink(buffer, sizeof buffer);
  writer.Begin(&sink);
  // A null pointer goes with length 0 here: the entry is empty and only its name matters.
  EXPECT_EQ(ZipWriter::Status::kOk, writer.Add(std::string(255, 'n').c_str(), nullptr, 0));
  EXPECT_EQ(ZipWriter::Status::kBadName, writer.Add(std::string(256, 'n').c_str(), nullptr, 0));
  EXPECT_STREQ("an entry name of 256 bytes: 1 to 255 are allowed", writer.Reason());
  EXPECT_EQ(ZipWriter::Status::kBadName, writer.Finish());  // the failure stays
  // Begin clears the failure, or the next Add would report the old one and prove nothing about an
  // empty name.
  writer.Begin(&sink);
  EXPECT_EQ(ZipWriter::Status::kBadName, writer.Add("", nullptr, 0));
}

TEST(ZipWriterTest, EntryCountAtItsEdge) {
  static unsigned char buffer[1 << 20];
  BufferSink sink(buffer, sizeof buffer);
  writer.Begin(&sink);
  for (int i = 0; i < ZipWriter::kMaxEntries; ++i) {
    ASSERT_EQ(ZipWriter::Status::kOk, writer.Add(std::to_string(i).c_str(), nullptr, 0));
  }
  EXPECT_EQ(ZipWriter::Status::kTooManyEntries, writer.Add("one more", nullptr, 0));
  EXPECT_STREQ("more than 2048 entries", writer.Reason());

  BufferSink again(buffer, sizeof buffer);
  writer.Begin(&again);
  // Results are ignored here, because a failed Add would come back from Finish.
  for (int i = 0; i < ZipWriter::kMaxEntries; ++i) writer.Add(std::to_string(i).c_str(), nullptr, 0);
  ASSERT_EQ(ZipWriter::Status::kOk, writer.Finish());
  Outcome outcome = ReadAll(Bytes(buffer, buffer + again.length()));
  EXPECT_EQ(ZipWriter::kMaxEntries, static_cast<int>(outcome.contents.size())) << outcome.reason;
}

TEST(ZipWriterTest, AFullSinkFails) {
  const size_t whole = Written({{"a.txt", B("hello")}}).size();
  // The capacities cut at different steps: no room at all, the fixed local header without its
  // name, one byte short of the 42-byte local record, that record with no room for the directory,
  // and the whole archive without its last byte.
  for (size_t capacity : {size_t{0}, size_t{30}, size_t{41}, size_t{42}, whole - 1}) {
    SCOPED_TRACE(capacity);
    unsigned char buffer[256];
    BufferSink sink(buffer, capacity);
    writer.Begin(&sink);
    // The result depends on the capacity and is not looked at; the failure has to surface in
    // Finish at the latest.
    writer.Add("a.txt", reinterpret_cast<const unsigned char*>("hello"), 5);
    EXPECT_EQ(ZipWriter::Status::kSinkFailed, writer.Finish());
    EXPECT_STREQ("the archive cannot be written", writer.Reason());
  }
  unsigned char buffer[256];
  BufferSink sink(buffer, whole);
  writer.Begin(&sink);
  writer.Add("a.txt", reinterpret_cast<const unsigned char*>("hello"), 5);
  EXPECT_EQ(ZipWriter::Status::kOk, writer.Finish());
}

// --- The reader: good archives ---

TEST(ZipReaderTest, StoredDeflatedAndDescriptors) {
  RawZip zip;
  // The empty deflated entry still has a few bytes of data, a final block without content, and
  // takes Inflate past its first call straight to the probe.
  zip.entries = {Entry("stored", "plain bytes", 0), Entry("deflated", std::string(500, 'd')),
                 Entry("signed", "with a signed descriptor"),
                 Entry("unsigned", "with a bare descriptor"), Entry("stored+descriptor", "s", 0),
                 Entry("empty", "", 0), Entry("empty deflated", "")};
  // Build zeroes the local CRC32 and sizes of these entries, so the reader must take them from the
  // directory and check them against the trailing descriptor.
  zip.entries[2].descriptor = RawEntry::kSigned;
  zip.entries[3].descriptor = RawEntry::kUnsigned;
  zip.entries[4].descriptor = RawEntry::kSigned;
  zip.comment = "an archive comment";
  const Bytes bytes = zip.Build();  // the reader keeps pointing into it
  Outcome outcome = ReadAll(bytes);
  ASSERT_EQ(ZipReader::Status::kOk, outcome.status) << outcome.reason;
  EXPECT_EQ((std::vector<std::string>{"plain bytes", std::string(500, 'd'),
                                      "with a signed descriptor", "with a bare descriptor", "s",
                                      "", ""}),
            outcome.contents);
  EXPECT_EQ(1, reader.Find("deflated"));
  // One name is a prefix of the stored one, the other extends it; both need the length comparison
  // in Find.
  EXPECT_EQ(-1, reader.Find("deflate"));
  EXPECT_EQ(-1, reader.Find("deflatedX"));
}

TEST(ZipReaderTest, EndRecordAfterTheLongestComment) {
  RawZip zip;
  zip.entries = {Entry("a", "x")};
  // 65535 is the largest value of the 16-bit comment length, so the end record lies as far from
  // the end as it can.
  zip.comment = std::string(65535, 'c');
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(zip.Build()).status);
  // A signature in the comment that does not reach the end is not taken.
  zip.comment = std::string(100, 'c') + std::string("PK\x05\x06", 4) + std::string(30, 'c');
  // Where a record would keep its comment length this one has two "c" characters, which read as
  // 0x6363 = 25443, while only 12 bytes follow the 22 of such a record. The search goes on to the
  // real record before it.
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(zip.Build()).status);
}

TEST(ZipReaderTest, CapacityAtTheEntrySize) {
  RawZip zip;
  zip.entries = {Entry("a", "12345")};
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(zip.Build(), 5).status);
  Outcome outcome = ReadAll(zip.Build(), 4);
  EXPECT_EQ(ZipReader::Status::kTooLarge, outcome.status);
  EXPECT_EQ("a is 5 bytes, more than the 4 allowed", outcome.reason);
}

TEST(ZipReaderTest, EntryCountAtItsEdge) {
  RawZip zip;
  for (int i = 0; i < ZipReader::kMaxEntries; ++i) zip.entries.push_back(Entry(std::to_string(i), "", 0));
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(zip.Build()).status);
  zip.entries.push_back(Entry("one more", "", 0));
  Outcome outcome = ReadAll(zip.Build());
  EXPECT_EQ(ZipReader::Status::kTooManyEntries, outcome.status);
  EXPECT_EQ("4097 entries, more than the 4096 read", outcome.reason);
}

TEST(ZipReaderTest, NameLengthAtItsEdge) {
  RawZip zip;
  zip.entries = {Entry(std::string(255, 'n'), "x")};
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(zip.Build()).status);
  zip.entries = {Entry(std::string(256, 'n'), "x")};
  EXPECT_EQ(ZipReader::Status::kBadName, ReadAll(zip.Build()).status);
}

// The system's zip, as users make patches by hand.
class SystemZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (OnWindows() || ReadFile("/usr/bin/zip").empty()) GTEST_SKIP() << "needs /usr/bin/zip";
    ASSERT_TRUE(MakeDirectory(dir_ / "top"));
    WriteFile(dir_ / "top/a.txt", B("hello\n"));
    WriteFile(dir_ / "top/b.bin", Pattern(30000, 4));
    WriteFile(dir_ / "top/z.bin", Bytes(20000, 0));
  }
  // Zips top with options; the entries read back, name -> content.
  std::map<std::string, std::string> Zip(const std::vector<std::string>& options,
                                         bool streamed = false) {
    std::vector<std::string> args = {"-q", "-r", "-X"};
    args.insert(args.end(), options.begin(), options.end());
    // Written to a pipe, zip cannot seek back: every entry gets a data
    // descriptor.
    args.push_back(streamed ? "-" : "out.zip");
    args.push_back("top");
    RunResult run = RunProgram(dir_.path(), "/usr/bin/zip", args,
                               streamed ? dir_ / "out.zip" : std::string());
    EXPECT_EQ(0, run.exitStatus) << run.err;
    // The reader points into bytes only until this function returns, so names and contents are
    // copied into read.
    Bytes bytes = ReadFile(dir_ / "out.zip");
    std::map<std::string, std::string> read;
    if (reader.Open(bytes.data(), static_cast<int64_t>(bytes.size())) != ZipReader::Status::kOk) {
      ADD_FAILURE() << reader.Reason();
      return read;
    }
    std::vector<unsigned char> buffer(1 << 16);
    for (int i = 0; i < reader.Count(); ++i) {
      int length = 0;
      EXPECT_EQ(ZipReader::Status::kOk, reader.Extract(i, buffer.data(), 1 << 16, &length))
          << reader.Reason();
      const ZipReader::Entry& e = reader.At(i);
      // A map sorts by name, so the order in which zip lists the files does not matter.
      read[std::string(reinterpret_cast<const char*>(e.name), static_cast<size_t>(e.nameLength))] =
          std::string(buffer.begin(), buffer.begin() + length);
    }
    return read;
  }
  std::map<std::string, std::string> Want() const {
    // zip -r adds the directory itself as an entry with a trailing slash and no data.
    return {{"top/", ""},
            {"top/a.txt", "hello\n"},
            {"top/b.bin", Text(Pattern(30000, 4))},
            {"top/z.bin", std::string(20000, '\0')}};
  }
  ScratchDir dir_;
};

TEST_F(SystemZipTest, Deflated) { EXPECT_EQ(Want(), Zip({})); }
// -0 stores without compressing, so the contents come through the plain copy in Extract.
TEST_F(SystemZipTest, Stored) { EXPECT_EQ(Want(), Zip({"-0"})); }
TEST_F(SystemZipTest, StreamedWithDescriptors) { EXPECT_EQ(Want(), Zip({}, true)); }
TEST_F(SystemZipTest, WithAComment) {
  WriteFile(dir_ / "comment", B("a comment\n"));
  // -z reads the archive comment from standard input, which Zip has no way to supply, so the
  // program is run directly. Without -X zip may also add extra fields, which the reader steps over
  // by their lengths.
  std::vector<std::string> args = {"-q", "-r", "-z", "out.zip", "top"};
  RunOptions options;
  options.stdinPath = dir_ / "comment";
  ASSERT_EQ(0, RunProgram(dir_.path(), "/usr/bin/zip", args, options).exitStatus);
  Bytes bytes = ReadFile(dir_ / "out.zip");
  EXPECT_EQ(ZipReader::Status::kOk, ReadAll(bytes).status);
}

// --- The reader: hostile archives ---

struct HostileCase {
  const char* what;
  Bytes bytes;
  ZipReader::Status status;
  const char* reason;
};

RawZip OneEntry(RawEntry entry) {
  RawZip zip;
  zip.entries = {entry};
  return zip;
}

std::vector<HostileCase> HostileCases() {
  // Built alone, this entry gives fixed offsets: local header from 0, name at 30, 20 deflated
  // bytes at 34, directory of 50 bytes at 54, end record at 104, end of archive at 126. The cases
  // derived from it disturb one thing and leave what is checked earlier intact, so the status
  // belongs to that change.
  const RawEntry good = Entry("name", "content of the entry");
  std::vector<HostileCase> cases;
  auto add = [&cases](const char* what, Bytes bytes, ZipReader::Status status, const char* reason) {
    cases.push_back({what, bytes, status, reason});
  };
  using S = ZipReader::Status;

  // With length 0 the search would begin at -22, below its lower limit of 0, so not one byte is
  // read.
  add("nothing", Bytes(), S::kNotZip, "not a ZIP archive, or cut short: it has no end record");
  Bytes tail = OneEntry(good).Build();
  // The record at 104 with comment length 0 ends at 126, not at 127.
  tail.push_back(0);
  add("a byte after the end record", tail, S::kNotZip,
      "not a ZIP archive, or cut short: it has no end record");
  Bytes locator = OneEntry(good).Build();
  Bytes locatorRecord;
  Put32(&locatorRecord, 0x07064B50);
  locatorRecord.resize(20, 0);
  // Placed directly before the 22-byte end record, where the reader looks; its signature is
  // enough, and the other 16 bytes stay zero.
  locator.insert(locator.end() - 22, locatorRecord.begin(), locatorRecord.end());
  add("a ZIP64 locator", locator, S::kZip64, "a ZIP64 archive, which is not read");
  RawZip many = OneEntry(good);
  // This is also above kMaxEntries, but the ZIP64 mark is tested first.
  many.count = 0xFFFF;
  add("0xFFFF entries", many.Build(), S::kZip64, "a ZIP64 archive, which is not read");
  RawZip offset64 = OneEntry(good);
  offset64.directoryOffset = 0xFFFFFFFF;
  add("directory offset all ones", offset64.Build(), S::kZip64, "a ZIP64 archive, which is not read");
  RawZip disk = OneEntry(good);
  disk.disk = 1;
  add("disk 1", disk.Build(), S::kMultiDisk, "an archive split over several disks, which is not read");
  Bytes diskEntries = OneEntry(good).Build();
  // Offset 8 is the count for this disk; the total at 10 stays 1.
  Set16(&diskEntries, diskEntries.size() - 22 + 8, 0);
  add("entries on this disk differ", diskEntries, S::kMultiDisk,
      "an archive split over several disks, which is not read");
  RawZip outside = OneEntry(good);
  outside.directoryOffset = 60;
  add("directory past the end record", outside.Build(), S::kBadDirectory,
      "the central directory (50 bytes at 60) runs past its end record at 104");
  RawZip more = OneEntry(good);
  // After the first entry p is at 104, the directory's end, so no 46 bytes are left for a second
  // header.
  more.count = 2;
  add("two entries declared, one there", more.Build(), S::kBadDirectory,
      "the central directory holds 1 entries, not the 2 declared");
  RawZip fewer;
  fewer.entries = {good, Entry("second", "x")};
  // One header is read and p stops at the second, short of the directory's end.
  fewer.count = 1;
  add("one entry declared, two there", fewer.Build(), S::kBadDirectory,
      "the central directory holds more than the 1 entries declared");
  Bytes signature = OneEntry(good).Build();
  signature[54] ^= 1;  // the directory starts at 30 + 4 + 20
  add("central signature", signature, S::kBadDirectory,
      "the central directory holds 0 entries, not the 1 declared");
  Bytes longName = OneEntry(good).Build();
  // The true length is 4; with 10 the header would end at 54 + 46 + 10 = 110, past the directory's
  // end at 104.
  Set16(&longName, 54 + 28, 10);
  add("name runs past the directory", longName, S::kBadDirectory,
      "entry 0 of the central directory runs past its end");
  RawEntry nul = good;
  nul.name = std::string("na\0e", 4);
  add("NUL in a name", OneEntry(nul).Build(), S::kBadName,
      "entry 0 has a name of 4 bytes, not 1 to 255 without a NUL");
  RawEntry empty = good;
  empty.name = "";
  empty.localName = "x";
  add("empty name", OneEntry(empty).Build(), S::kBadName,
      "entry 0 has a name of 0 bytes, not 1 to 255 without a NUL");
  RawEntry zip64 = good;
  zip64.size = 0xFFFFFFFF;
  add("ZIP64 size", OneEntry(zip64).Build(), S::kZip64, "name has ZIP64 sizes, which are not read");
  Bytes entryDisk = OneEntry(good).Build();
  Set16(&entryDisk, 54 + 34, 1);
  add("entry on disk 1", entryDisk, S::kMultiDisk, "name starts on another disk");
  Bytes localOutside = OneEntry(good).Build();
  Set32(&localOutside, 54 + 42, 26);  // its 30 header bytes would reach the directory
  add("local header into the directory", localOutside, S::kBadDirectory,
      "name lies outside the archive's entries (at 26)");

  // Extract
  RawEntry encrypted = good;
  // Bit 0 marks encryption. Extract refuses it before it looks at the local header.
  encrypted.flags = 1;
  add("encrypted", OneEntry(encrypted).Build(), S::kEncrypted, "name is encrypted");
  RawEntry bzip2 = good;
  bzip2.method = 12;
  add("method 12", OneEntry(bzip2).Build(), S::kUnknownMethod,
      "name is compressed by method 12; only stored (0) and deflated (8) are read");
  Bytes localSignature = OneEntry(good).Build();
  localSignature[0] ^= 1;
  add("local signature", localSignature, S::kBadLocalHeader, "name has no local header at 0");
  RawEntry otherName = good;
  otherName.localName = "nome";
  add("local name differs", OneEntry(otherName).Build(), S::kNameMismatch,
      "the local header of name names another file");
  RawEntry longerName = good;
  // Build lays the archive out for the longer name, so the bounds still hold and it is the length
  // comparison that refuses it.
  longerName.localName = "name2";
  add("local name longer", OneEntry(longerName).Build(), S::kNameMismatch,
      "the local header of name names another file");
  RawEntry otherMethod = good;
  otherMethod.localMethod = 0;
  add("local method differs", OneEntry(otherMethod).Build(), S::kBadLocalHeader,
      "the local header of name disagrees with the central directory on how it is stored");
  RawEntry otherCrc = good;
  otherCrc.localCrc = 1;
  add("local CRC differs", OneEntry(otherCrc).Build(), S::kBadLocalHeader,
      "the local header of name disagrees with the central directory on its size or CRC32");
  Bytes localSize = OneEntry(good).Build();
  localSize[22] ^= 1;
  add("local size differs", localSize, S::kBadLocalHeader,
      "the local header of name disagrees with the central directory on its size or CRC32");
  Bytes localCompressed = OneEntry(good).Build();
  localCompressed[18] ^= 1;
  add("local compressed size differs", localCompressed, S::kBadLocalHeader,
      "the local header of name disagrees with the central directory on its size or CRC32");
  Bytes localFlags = OneEntry(good).Build();
  localFlags[6] |= 8;
  add("local descriptor flag differs", localFlags, S::kBadLocalHeader,
      "the local header of name disagrees with the central directory on how it is stored");
  Bytes extra = OneEntry(good).Build();
  // The data would then start at 35 and end at 55, one past the directory's start.
  Set16(&extra, 28, 1);
  add("local extra field into the directory", extra, S::kBadLocalHeader,
      "the data of name runs into the central directory");
  RawEntry flipped = good;
  // Both headers carry the same wrong value, so they agree and only the CRC32 of the inflated
  // bytes can tell.
  flipped.crc = Crc(good.content) ^ 0x80;
  add("CRC flipped", OneEntry(flipped).Build(), S::kCrc, "name: CRC32 mismatch, the entry is damaged");
  RawEntry storedData = Entry("name", "stored content", 0);
  // The length is unchanged and the CRC32 comes from content, so only that check can find the
  // difference.
  storedData.data = B("stored contenT");
  add("stored byte changed", OneEntry(storedData).Build(), S::kCrc,
      "name: CRC32 mismatch, the entry is damaged");
  RawEntry storedSizes = Entry("name", "stored content", 0);
  storedSizes.compressedSize = 13;
  storedSizes.data = B("stored conten");
  add("stored sizes differ", OneEntry(storedSizes).Build(), S::kSizeMismatch,
      "name is stored as 13 bytes, not its 14");
  RawEntry bigger = good;
  bigger.size = 19;  // the data makes 20
  add("inflates past its size", OneEntry(bigger).Build(), S::kSizeMismatch,
      "name inflates to more than its 19 bytes");
  RawEntry smaller = good;
  // The stream ends properly after 20 bytes with room for one more.
  smaller.size = 21;
  add("inflates to less than its size", OneEntry(smaller).Build(), S::kSizeMismatch,
      "name inflates to 20 bytes, not its 21");
  RawEntry zeroSize = good;
  // No first inflate call is made; the first byte goes straight to the probe.
  zeroSize.size = 0;
  add("declared empty, inflates to more", OneEntry(zeroSize).Build(), S::kSizeMismatch,
      "name inflates to more than its 0 bytes");
  RawEntry cut = good;
  cut.data = RawDeflate(good.content);
  // The headers declare the shortened 18 bytes, so inflate runs out of input before the stream
  // ends.
  cut.data.resize(cut.data.size() - 2);
  add("deflated data cut short", OneEntry(cut).Build(), S::kBadData,
      "the deflated data of name is cut short");
  RawEntry damaged = good;
  damaged.data = {0xFF, 0xFF, 0xFF, 0xFF};  // block type 3: no such block
  // The text in brackets is zlib's own message, so this case depends on its wording.
  add("deflated data damaged", OneEntry(damaged).Build(), S::kBadData,
      "the deflated data of name is damaged (invalid block type)");
  Bytes descriptor = [&good] {
    RawEntry e = good;
    e.descriptor = RawEntry::kSigned;
    Bytes bytes = OneEntry(e).Build();
    // 30 + 4 + 20 + 4 = 58, just past the descriptor's signature.
    const size_t at = 30 + 4 + RawDeflate(good.content).size() + 4;  // the descriptor's CRC
    // The signed reading now fails on the CRC32, and the bare reading fails because it takes the
    // signature for a CRC32.
    bytes[at] ^= 1;
    return bytes;
  }();
  add("descriptor CRC differs", descriptor, S::kBadDescriptor,
      "the data descriptor of name is missing or disagrees with the central directory");
  return cases;
}

TEST(ZipReaderTest, HostileArchives) {
  for (const HostileCase& t : HostileCases()) {
    SCOPED_TRACE(t.what);
    Outcome outcome = ReadAll(t.bytes);
    EXPECT_EQ(t.status, outcome.status);
    EXPECT_EQ(std::string(t.reason), outcome.reason);
  }
}

TEST(ZipReaderTest, ShownNamesHaveNoControlBytes) {
  // C0, DEL and C1 (U+009B, CSI) as \xNN; the first 80 bytes, then "...".
  RawEntry e = Entry(std::string("a\x1b[2Jb\x7f\xc2\x9b") + std::string(100, 'x'), "z");
  // An encrypted entry is refused with a message that holds its name, which is all this test
  // needs.
  e.flags = 1;
  Outcome outcome = ReadAll(OneEntry(e).Build());
  // Nine bytes come before the x's, so 71 of the 100 fit in the first 80.
  EXPECT_EQ("a\\x1B[2Jb\\x7F\\xC2\\x9B" + std::string(71, 'x') + "... is encrypted",
            outcome.reason);
}

TEST(ZipReaderTest, TruncatedAtEveryLengthIsRefused) {
  RawZip zip;
  zip.entries = {Entry("a", "first entry"), Entry("b", "second", 0)};
  zip.entries[1].descriptor = RawEntry::kSigned;
  const Bytes whole = zip.Build();
  // Shows first that the whole archive is read, so that a refusal below is due to the cut.
  ASSERT_EQ(ZipReader::Status::kOk, ReadAll(whole).status);
  for (size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE(n);
    // The end record has no comment and must end exactly with the archive, so a cut anywhere
    // leaves none that fits.
    EXPECT_NE(ZipReader::Status::kOk, ReadAll(Bytes(whole.begin(), whole.begin() + static_cast<long>(n))).status);
  }
}

TEST(ZipReaderTest, AnyByteChangedIsReadOrRefusedSafely) {
  RawZip zip;
  // The long run makes matches in the deflated stream, so a changed byte can alter a length or a
  // distance.
  zip.entries = {Entry("a", std::string(300, 'a') + "tail"), Entry("b", "second", 0)};
  zip.entries[1].descriptor = RawEntry::kUnsigned;
  const Bytes whole = zip.Build();
  for (size_t i = 0; i < whole.size(); ++i) {
    // The smallest value, the largest, and the top bit alone, each put into a fresh copy so that
    // one byte differs at a time.
    for (unsigned char value : {0x00, 0xFF, 0x80}) {
      Bytes bytes = whole;
      bytes[i] = value;
      // No status is expected: the reader does not look at some bytes, such as the file time, and
      // a change there still lets the archive be read.
      ReadAll(bytes, 400);  // under the sanitizers: no read outside, no overflow
    }
  }
}

}  // namespace
