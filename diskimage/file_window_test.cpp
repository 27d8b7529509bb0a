// FileWindow's reads, and its refill policy seen from outside: a test
// changes the file under an open window, so an old byte read back proves
// that it came from the window and a new one that the file was read again.
#include "diskimage/file_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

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
