// FileWindow's reads, and its refill policy seen from outside: a test
// changes the file (or the bytes in memory) under an open window, so an
// old byte read back proves that it came from the window and a new one
// that the file was read again.
#include "diskimage/file_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using testsupport::Bytes;

constexpr int kFileSize = 300000;

unsigned char Original(int64_t offset) {
  return static_cast<unsigned char>(offset * 7 + (offset >> 9));
}
unsigned char Changed(int64_t offset) { return static_cast<unsigned char>(~Original(offset)); }

class FileWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Reopen(); }

  // Writes the original file and opens a fresh window on it.
  void Reopen() {
    Bytes bytes(kFileSize);
    for (int i = 0; i < kFileSize; ++i) bytes[i] = Original(i);
    testsupport::WriteFile(path_, bytes);
    ASSERT_TRUE(window_.Open(path_.c_str()));
  }

  // Rewrites the file's byte at offset behind the window's back.
  void Change(int64_t offset) {
    unsigned char value = Changed(offset);
    ASSERT_TRUE(testsupport::WriteAt(path_, offset, &value, 1));
  }

  unsigned char ReadAt(int64_t offset) {
    window_.Seek(offset);
    unsigned char value = 0;
    EXPECT_EQ(1, window_.Read(&value, 1));
    return value;
  }

  testsupport::ScratchDir dir_;
  std::string path_ = dir_ / "file";
  FileWindow window_;
};

TEST_F(FileWindowTest, ReadsAcrossWindowEdgesAndTheEnd) {
  static unsigned char out[kFileSize];
  struct Case {
    int64_t offset;
    int length;
    int expected;
  } cases[] = {
      {65530, 20, 20},           // across the first window's end
      {0, 200000, 200000},       // longer than a window
      {kFileSize - 10, 20, 10},  // cut by the end of the file
      {kFileSize, 1, 0},         // at the end
      {kFileSize + 5000, 1, 0},  // beyond it
      {-1, 1, 0},                // before the start
      {100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    window_.Seek(c.offset);
    ASSERT_EQ(c.expected, window_.Read(out, c.length));
    for (int i = 0; i < c.expected; ++i) ASSERT_EQ(Original(c.offset + i), out[i]) << i;
    EXPECT_EQ(c.offset + c.expected, window_.Tell());
  }
  EXPECT_FALSE(window_.HadError());
  EXPECT_EQ(0, window_.ReadErrno());
}

// Bytes in memory read as a file of those bytes does, at every edge.
TEST_F(FileWindowTest, BytesInMemoryReadAsTheFile) {
  Bytes bytes = testsupport::ReadFile(path_);
  FileWindow memory;
  memory.AdoptBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  static unsigned char fromFile[kFileSize], fromMemory[kFileSize];
  const struct {
    int64_t offset;
    int length;
  } kReads[] = {{65530, 20}, {0, 200000}, {kFileSize - 10, 20}, {kFileSize, 1},
                {kFileSize + 5000, 1}, {-1, 1}, {100, 0}, {299999, 1}, {131072, 65536}};
  for (const auto& read : kReads) {
    SCOPED_TRACE(read.offset);
    window_.Seek(read.offset);
    memory.Seek(read.offset);
    int got = window_.Read(fromFile, read.length);
    ASSERT_EQ(got, memory.Read(fromMemory, read.length));
    EXPECT_EQ(0, std::memcmp(fromFile, fromMemory, static_cast<size_t>(got)));
    EXPECT_EQ(window_.Tell(), memory.Tell());
  }
  EXPECT_FALSE(memory.HadError());
  EXPECT_EQ(nullptr, memory.Stream());
  EXPECT_TRUE(memory.IsOpen());

  FileWindow empty;  // no byte at all is still an open file
  empty.AdoptBytes(nullptr, 0);
  EXPECT_TRUE(empty.IsOpen());
  unsigned char out[1];
  EXPECT_EQ(0, empty.Read(out, 1));
  EXPECT_FALSE(empty.HadError());
}

// Bytes adopted after a file are read, not what the window held of it.
TEST_F(FileWindowTest, AdoptingBytesForgetsTheFilesWindow) {
  ReadAt(0);
  std::vector<unsigned char> bytes(100, 0x5A);
  window_.AdoptBytes(bytes.data(), 100);
  EXPECT_EQ(0x5A, ReadAt(10));
  window_.Seek(100);
  unsigned char out[1];
  EXPECT_EQ(0, window_.Read(out, 1));
}

// A refill whose read comes back short holds the bytes up to the end and
// knows it reaches the end: a read after the end costs no read, but one
// before the window's start reads again.
TEST(FileWindowInMemoryTest, AShortRefillAtTheEnd) {
  std::vector<unsigned char> bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = Original(static_cast<int64_t>(i));
  FileWindow window;
  window.AdoptBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  unsigned char out[20];
  window.Seek(99990);
  ASSERT_EQ(10, window.Read(out, 20));  // the window: 99990 to the end
  bytes[99995] = Changed(99995);
  bytes[99989] = Changed(99989);
  window.Seek(99995);
  ASSERT_EQ(5, window.Read(out, 20));
  EXPECT_EQ(Original(99995), out[0]);  // from the window
  window.Seek(100000);
  EXPECT_EQ(0, window.Read(out, 1));
  window.Seek(99989);
  ASSERT_EQ(11, window.Read(out, 20));  // before the window's start
  EXPECT_EQ(Changed(99989), out[0]);
  EXPECT_EQ(Changed(99995), out[6]);
  EXPECT_FALSE(window.HadError());
}

// The source's reads at their edges, the same for a file and for bytes: a
// read cut by the end, one at the end, and one before the start, which
// fails as a seek there does.
TEST_F(FileWindowTest, SourceReadsAtTheirEdges) {
  Bytes bytes = testsupport::ReadFile(path_);
  WindowSource file, memory;
  ASSERT_TRUE(file.Adopt(testsupport::OpenFile(path_, "rb")));
  memory.UseBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  const struct {
    int64_t position;
    int want;
    int error;
  } kCases[] = {
      {0, 16, 0},
      {kFileSize - 16, 16, 0},
      {kFileSize - 15, 15, 0},  // short: the end
      {kFileSize, 0, 0},
      {kFileSize + 1, 0, 0},  // past the end
      {-1, 0, EINVAL},
  };
  for (WindowSource* source : {&file, &memory}) {
    SCOPED_TRACE(source == &file ? "file" : "memory");
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.position);
      unsigned char out[16] = {};
      int error = -1;
      ASSERT_EQ(c.want, source->ReadAt(c.position, out, 16, &error));
      EXPECT_EQ(c.error, error);
      for (int i = 0; i < c.want; ++i) EXPECT_EQ(Original(c.position + i), out[i]);
    }
  }
}

// A refill whose seek fails (a pipe) copies nothing, not the bytes the
// stream happens to be at, and keeps the seek's errno (ESPIPE; the C
// runtime on Windows says EINVAL).
TEST(FileWindowOnAPipeTest, AFailedSeekReadsNothing) {
  FileWindow window;
  ASSERT_TRUE(window.Adopt(testsupport::OpenPipeWith("abcdef")));
  unsigned char out[4] = {};
  window.Seek(0);
  EXPECT_EQ(0, window.Read(out, 4));
  EXPECT_EQ(0, out[0]);
  EXPECT_TRUE(window.HadError());
  EXPECT_EQ(testsupport::OnWindows() ? EINVAL : ESPIPE, window.ReadErrno());
}

TEST_F(FileWindowTest, FirstReadFillsSixtyFourKibibytes) {
  ReadAt(0);
  Change(65535);
  Change(65536);
  EXPECT_EQ(Original(65535), ReadAt(65535));
  EXPECT_EQ(Changed(65536), ReadAt(65536));
}

// Lookups return to a track's start after reading on past the window: the
// refill starts at the last Seek target when that is at most 32 KiB behind.
TEST_F(FileWindowTest, RefillStartsAtARecentSeekTarget) {
  for (int behind : {32768, 32769}) {
    SCOPED_TRACE(behind);
    Reopen();
    const int64_t target = 70000 + behind;  // beyond the first window
    ReadAt(0);
    window_.Seek(target);
    window_.Skip(behind);
    unsigned char value;
    ASSERT_EQ(1, window_.Read(&value, 1));
    Change(target);
    bool fromWindow = ReadAt(target) == Original(target);
    EXPECT_EQ(behind == 32768, fromWindow);
  }
}

// After a Skip of 4 KiB or more with no Seek target in reach, a refill
// reads only what is wanted, at least 512 bytes.
TEST_F(FileWindowTest, ShortRefillAfterALongSkip) {
  for (int skip : {4095, 4096}) {
    SCOPED_TRACE(skip);
    Reopen();
    unsigned char header[16];
    window_.Seek(0);
    ASSERT_EQ(16, window_.Read(header, 16));
    window_.Skip(100000);  // the anchor at 0 is out of reach
    ASSERT_EQ(16, window_.Read(header, 16));
    window_.Skip(skip);
    const int64_t start = window_.Tell();
    ASSERT_EQ(16, window_.Read(header, 16));
    Change(start + 511);
    Change(start + 512);
    window_.Skip(511 - 16);
    unsigned char two[2];
    ASSERT_EQ(2, window_.Read(two, 2));
    EXPECT_EQ(Original(start + 511), two[0]);
    EXPECT_EQ(skip >= 4096 ? Changed(start + 512) : Original(start + 512), two[1]);
  }
}

TEST_F(FileWindowTest, AWindowThatReachedTheEndIsNotRefilled) {
  unsigned char out[16];
  window_.Seek(kFileSize - 8);
  ASSERT_EQ(8, window_.Read(out, 16));
  ASSERT_TRUE(testsupport::AppendTo(path_, "more", 4));
  window_.Seek(kFileSize);
  EXPECT_EQ(0, window_.Read(out, 4));
}

TEST_F(FileWindowTest, KeepsTheErrnoOfAFailedReadUntilClosed) {
  FileWindow directory;
  if (testsupport::OnWindows()) {
    // Windows opens no directory as a file: the open fails.
    EXPECT_FALSE(directory.Open(dir_.path().c_str()));
    EXPECT_EQ(EISDIR, errno);
    GTEST_SKIP() << "a directory is read (and fails) only on POSIX";
  }
  ASSERT_TRUE(directory.Open(dir_.path().c_str()));  // opens; reading fails
  unsigned char out[16];
  directory.Seek(0);
  EXPECT_EQ(0, directory.Read(out, 16));
  EXPECT_TRUE(directory.HadError());
  EXPECT_EQ(EISDIR, directory.ReadErrno());
  directory.Seek(100000);
  EXPECT_EQ(0, directory.Read(out, 16));
  EXPECT_EQ(EISDIR, directory.ReadErrno());

  ASSERT_TRUE(directory.Open(path_.c_str()));
  EXPECT_FALSE(directory.HadError());
  EXPECT_EQ(0, directory.ReadErrno());
  directory.Seek(0);
  directory.Read(out, 1);
  EXPECT_EQ(Original(0), out[0]);
}

}  // namespace
