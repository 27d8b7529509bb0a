// FileReplacement and the cleanup of abandoned temporaries, called in this
// process where the library shows the behaviour, and through a run of
// zelvorin where only another process does.
#include "common/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "testsupport/d88_builder.h"
#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/scratch_dir.h"
#include "testsupport/system.h"

namespace {

using namespace testsupport;
using Files = std::map<std::string, std::string>;

bool OwnName(const char* name) {
  return std::strcmp(name, "ZD000") == 0 || std::strcmp(name, "VOICE.BIN") == 0 ||
         std::strcmp(name, "A.zelvorin-1-0") == 0;
}

class FileReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::OpenDirectory(dir_.path().c_str(), &directory_)); }

  // The names in the directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : ListDirectory(dir_.path())) names.push_back(entry.name);
    return names;
  }

  // The temporary's name, as the directory lists it.
  static std::string NameOf(const FileReplacement& replacement) {
    std::string path = replacement.TemporaryPath();
    return path.substr(path.rfind('/') + 1);
  }

  ScratchDir dir_;
  platform::Directory directory_;
};

const unsigned char kData[] = {'n', 'e', 'w', '\n', 0x1A, 0};

TEST_F(FileReplacementTest, CommitPutsTheDataUnderTheTarget) {
  WriteFile(dir_ / "ZD000", {'o', 'l', 'd'});
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  EXPECT_EQ(".ZD000.zelvorin-" + std::to_string(ThisProcessId()) + "-0", NameOf(replacement));
  ASSERT_TRUE(replacement.Write(kData, sizeof kData));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ((Files{{"ZD000", std::string(kData, kData + sizeof kData)}}), dir_.Files());
  EXPECT_STREQ("", replacement.TemporaryPath());
}

// A leftover of this process's first name is passed by, and left as it is.
TEST_F(FileReplacementTest, ALeftoverOfTheSameNameIsPassedBy) {
  const std::string first = ".ZD000.zelvorin-" + std::to_string(ThisProcessId()) + "-0";
  WriteFile(dir_ / first, {'l'});
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  EXPECT_EQ(".ZD000.zelvorin-" + std::to_string(ThisProcessId()) + "-1", NameOf(replacement));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ((Files{{"ZD000", ""}, {first, "l"}}), dir_.Files());
}

// Leftovers of all but the last name Begin tries: it takes the last; of
// every one: it fails, and makes nothing.
TEST_F(FileReplacementTest, LeftoversOfEveryName) {
  const std::string prefix = ".ZD000.zelvorin-" + std::to_string(ThisProcessId()) + "-";
  for (int attempt = 0; attempt < 99; ++attempt) WriteFile(dir_ / (prefix + std::to_string(attempt)), {});
  {
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
    EXPECT_EQ(prefix + "99", NameOf(replacement));
  }
  WriteFile(dir_ / (prefix + "99"), {});
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Begin(directory_, "ZD000"));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_STREQ("", replacement.TemporaryPath());
  EXPECT_EQ(100u, Names().size());
}

// An output name of any length the system takes: up to 231 bytes it is
// the temporary's STEM as it is; past that, its first 222 bytes (cut at a
// character) and "~" and its hash, so that the temporary's name fits 255
// bytes whatever the process ID. A name the system does not take fails at
// the rename, and leaves nothing.
TEST_F(FileReplacementTest, NamesOfEveryLegalLength) {
  const std::string accent = "\xC3\xA9";
  std::string accents = "N";
  for (int i = 0; i < 116; ++i) accents += accent;  // 233 bytes; byte 222 is inside a character
  std::string cut = "N";
  for (int i = 0; i < 110; ++i) cut += accent;  // 221 bytes
  struct Case {
    const char* what;
    std::string target;
    std::string stem;
  };
  const Case kCases[] = {
      {"231 bytes: its own stem", std::string(231, 'N'), std::string(231, 'N')},
      {"232 bytes: cut", std::string(232, 'N'), std::string(222, 'N') + "~944b4e65"},
      {"255 bytes", std::string(255, 'N'), std::string(222, 'N') + "~15c44609"},
      {"one byte differs, another hash", std::string(254, 'N') + "M",
       std::string(222, 'N') + "~12c44150"},
      {"a character is never cut", accents, cut + "~3b20eb21"},
  };
  const std::string pid = std::to_string(ThisProcessId());
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    char stem[kMaxStemBytes + 1];
    TemporaryStem(t.target.c_str(), stem);
    EXPECT_EQ(t.stem, stem);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(directory_, t.target.c_str()));
    EXPECT_EQ("." + t.stem + ".zelvorin-" + pid + "-0", NameOf(replacement));
    ASSERT_TRUE(replacement.Write(kData, sizeof kData));
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ((Files{{t.target, std::string(kData, kData + sizeof kData)}}), dir_.Files());
    ASSERT_TRUE(RemoveFile(dir_ / t.target));
  }
  if (OnWindows()) return;  // there, 255 UTF-16 units
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, std::string(256, 'N').c_str()));
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(ENAMETOOLONG, errno);
  EXPECT_EQ(std::vector<std::string>{}, Names());
}

// The cleanup finds the temporaries of the longest names by their stems,
// and only those of the name it cleans for.
TEST_F(FileReplacementTest, TheCleanupFindsTheTemporariesOfALongName) {
  const std::string target(255, 'N');
  const std::string dead = std::to_string(DeadProcessId());
  const std::string own = "." + std::string(222, 'N') + "~15c44609.zelvorin-" + dead + "-0";
  const std::string other = "." + std::string(222, 'N') + "~12c44150.zelvorin-" + dead + "-0";
  for (const std::string& name : {own, other}) {
    WriteFile(dir_ / name, {'x'});
    ASSERT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
  }
  ReplacementRun run;
  run.Clean(directory_, target.c_str());
  EXPECT_EQ(std::vector<std::string>{other}, Names());
}

// The written copy can be read back by its path before it is committed,
// on every system, while its writer still holds it.
TEST_F(FileReplacementTest, TheTemporaryReadsBackAfterFinishWriting) {
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.Write(kData, sizeof kData));
  ASSERT_TRUE(replacement.FinishWriting());
  std::FILE* file = platform::OpenForReading(replacement.TemporaryPath());
  ASSERT_NE(nullptr, file) << std::strerror(errno);
  unsigned char back[16];
  EXPECT_EQ(sizeof kData, std::fread(back, 1, sizeof back, file));
  EXPECT_EQ(0, std::memcmp(kData, back, sizeof kData));
  // No more writes of any kind, and none of them spoils the commit.
  EXPECT_FALSE(replacement.Write(kData, 1));
  EXPECT_EQ(EBADF, errno);
  EXPECT_FALSE(replacement.WriteAt(0, kData, 1));
  EXPECT_EQ(EBADF, errno);
  EXPECT_FALSE(replacement.CopyFrom(file));
  EXPECT_EQ(EBADF, errno);
  std::fclose(file);
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ((Files{{"ZD000", std::string(kData, kData + sizeof kData)}}), dir_.Files());
}

// A step that fails is final: Commit fails with its reason, the target
// stays, and no temporary is left.
TEST_F(FileReplacementTest, AFailedStepFailsTheCommit) {
  WriteFile(dir_ / "ZD000", {'o', 'l', 'd'});
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.Write(kData, sizeof kData));
  EXPECT_FALSE(replacement.WriteAt(-1, kData, 1));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_TRUE(replacement.Write(kData, 1) == false && errno == EINVAL);
  EXPECT_TRUE(replacement.FinishWriting() == false && errno == EINVAL);
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ((Files{{"ZD000", "old"}}), dir_.Files());
  EXPECT_EQ(1u, Names().size());
  // A new Begin starts afresh.
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ((Files{{"ZD000", ""}}), dir_.Files());
}

// A write that the system refuses gives its reason, and fails the commit.
TEST_F(FileReplacementTest, AWriteAtTheEndOfOffsets) {
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  EXPECT_FALSE(replacement.WriteAt(INT64_MAX - 1, kData, 2));  // past the largest offset
  EXPECT_EQ(EINVAL, errno);
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(std::vector<std::string>{}, Names());
}

// A directory in the way stays, and the temporary goes.
TEST_F(FileReplacementTest, ADirectoryInTheWayFailsTheRename) {
  ASSERT_TRUE(MakeDirectory(dir_ / "ZD000"));
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.Write(kData, sizeof kData));
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(EISDIR, errno);
  EXPECT_EQ(std::vector<std::string>{"ZD000"}, Names());
}

// Every way a replacement ends leaves no temporary and nothing of it open.
TEST_F(FileReplacementTest, NothingIsLeftOpenOrBehind) {
  enum End { kDiscard, kDiscardFinished, kCommit, kCommitFinished, kFailedCommit };
  struct Case {
    const char* what;
    End end;
  };
  const Case kCases[] = {
      {"discarded while writing", kDiscard},
      {"discarded after FinishWriting", kDiscardFinished},
      {"committed", kCommit},
      {"committed after FinishWriting", kCommitFinished},
      {"a commit that fails", kFailedCommit},
  };
  ASSERT_TRUE(MakeDirectory(dir_ / "VOICE.BIN"));  // in the way of the failing one
  const int before = OpenHandleCount();
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    FileReplacement replacement;
    const char* target = t.end == kFailedCommit ? "VOICE.BIN" : "ZD000";
    ASSERT_TRUE(replacement.Begin(directory_, target));
    ASSERT_TRUE(replacement.Write(kData, sizeof kData));
    if (t.end == kDiscardFinished || t.end == kCommitFinished) {
      ASSERT_TRUE(replacement.FinishWriting());
    }
    if (t.end == kDiscard || t.end == kDiscardFinished) {
      replacement.Discard();
    } else {
      EXPECT_EQ(t.end != kFailedCommit, replacement.Commit());
    }
    EXPECT_EQ(before, OpenHandleCount());
    EXPECT_EQ(t.end == kCommit || t.end == kCommitFinished, RemoveFile(dir_ / "ZD000"));
    EXPECT_EQ((std::vector<std::string>{"VOICE.BIN"}), Names()) << "no temporary";
  }
}

// Before Begin and after Discard there is nothing to write, finish or
// commit.
TEST_F(FileReplacementTest, NothingBeforeBeginOrAfterDiscard) {
  FileReplacement replacement;
  EXPECT_FALSE(replacement.Write(kData, 1));
  EXPECT_EQ(EBADF, errno);
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  replacement.Discard();
  EXPECT_STREQ("", replacement.TemporaryPath());
  EXPECT_FALSE(replacement.FinishWriting());
  EXPECT_EQ(EBADF, errno);
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(EBADF, errno);
  EXPECT_EQ(std::vector<std::string>{}, Names());
}

// --- ReplaceOutput ---

// Content that fails at its write or its check, or writes its bytes.
class TestContent : public ReplacementContent {
 public:
  enum Fault { kNone, kWrite, kCheck };
  explicit TestContent(Fault fault = kNone) : fault_(fault) {}
  bool WriteTo(FileReplacement& out) override {
    ++writes;
    if (!out.Write(kData, 3)) return false;
    if (fault_ != kWrite) return true;
    errno = ENOSPC;
    return false;
  }
  bool Check(FileReplacement& out) override {
    checked = out.TemporaryPath();
    if (fault_ != kCheck) return true;
    errno = EILSEQ;
    return false;
  }
  int writes = 0;
  std::string checked;

 private:
  Fault fault_;
};

// What is under OUT's name decides for a user's file: a regular file, a
// link to one or a dangling link is replaced (the link, never its
// target); anything else is refused with its kind named, nothing written
// and no temporary made. One of many files replaces all but a directory,
// as zelvorin's extracts do.
TEST_F(FileReplacementTest, WhatAUsersFileReplaces) {
  enum Kind { kNone, kFile, kDirectory, kFifo, kSocket, kLinkToFile, kDangling, kLinkToDirectory,
              kLinkToFifo, kLinkToNull };
  struct Case {
    const char* what;
    Kind kind;
    Replacing replacing;
    const char* refusal;  // nullptr: replaced
  };
  const Case kCases[] = {
      {"nothing", kNone, Replacing::kUsersFile, nullptr},
      {"a file", kFile, Replacing::kUsersFile, nullptr},
      {"a link to a file", kLinkToFile, Replacing::kUsersFile, nullptr},
      {"a dangling link", kDangling, Replacing::kUsersFile, nullptr},
      {"a directory", kDirectory, Replacing::kUsersFile, "it is a directory, not a file"},
      {"a FIFO", kFifo, Replacing::kUsersFile, "it is a FIFO, not a file"},
      {"a socket", kSocket, Replacing::kUsersFile, "it is a socket, not a file"},
      {"a link to a directory", kLinkToDirectory, Replacing::kUsersFile,
       "it is a symbolic link to a directory, not a file"},
      {"a link to a FIFO", kLinkToFifo, Replacing::kUsersFile,
       "it is a symbolic link to a FIFO, not a file"},
      {"a link to the null device", kLinkToNull, Replacing::kUsersFile,
       "it is a symbolic link to a device, not a file (-n instead)"},
      {"one of many: a FIFO", kFifo, Replacing::kOneOfMany, nullptr},
      {"one of many: a link to the null device", kLinkToNull, Replacing::kOneOfMany, nullptr},
  };
  WriteFile(dir_ / "kept", {'k'});
  ASSERT_TRUE(MakeDirectory(dir_ / "dir"));
  bool links = MakeSymlink(dir_ / "kept", dir_ / "probe");
  RemoveFile(dir_ / "probe");
  bool fifos = MakeFifo(dir_ / "fifo");
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    const std::string out = dir_ / "ZD000";
    bool made = true;
    switch (t.kind) {
      case kNone: break;
      case kFile: WriteFile(out, {'o', 'l', 'd'}); break;
      case kDirectory: made = MakeDirectory(out); break;
      case kFifo: made = fifos && MakeFifo(out); break;
      case kSocket: made = MakeSocket(out); break;
      case kLinkToFile: made = links && MakeSymlink(dir_ / "kept", out); break;
      case kDangling: made = links && MakeSymlink(dir_ / "gone", out); break;
      case kLinkToDirectory: made = links && MakeSymlink(dir_ / "dir", out); break;
      case kLinkToFifo: made = links && fifos && MakeSymlink(dir_ / "fifo", out); break;
      case kLinkToNull: made = links && MakeSymlink("/dev/null", out); break;
    }
    if (!made) continue;  // no links or FIFOs on Windows
    // Judged beforehand, the refusal is the very one, in the same words.
    Replaced found;
    char text[256];
    if (t.replacing == Replacing::kUsersFile) {
      EXPECT_EQ(t.refusal != nullptr, FindInTheWay(directory_, "ZD000", &found));
      if (t.refusal != nullptr) {
        EXPECT_STREQ(t.refusal, DescribeFailure(found, "-n instead", text, sizeof text));
      } else {
        EXPECT_TRUE(found.Done());
      }
    }
    ReplacementRun run;
    TestContent content;
    Replaced replaced = ReplaceOutput(run, directory_, "ZD000", content, t.replacing);
    if (t.refusal == nullptr) {
      EXPECT_TRUE(replaced.Done());
      EXPECT_EQ("new", Text(ReadFile(out)));
      for (const DirectoryEntry& entry : ListDirectory(dir_.path()))
        EXPECT_TRUE(entry.name != "ZD000" || entry.regular);
      EXPECT_EQ("k", Text(ReadFile(dir_ / "kept")));
    } else {
      EXPECT_EQ(Replaced::Step::kInTheWay, replaced.step);
      EXPECT_STREQ(t.refusal, DescribeFailure(replaced, "-n instead", text, sizeof text));
      EXPECT_EQ(0, content.writes);
    }
    for (const DirectoryEntry& entry : ListDirectory(dir_.path()))
      EXPECT_EQ(std::string::npos, entry.name.find(".zelvorin-")) << entry.name;
    if (t.kind == kDirectory) {
      RemoveTree(out);
    } else {
      RemoveFile(out);
    }
  }
  // A path with a directory part is judged in that directory, which is
  // closed again, and a directory named with a separator at its end is in
  // the way; one that cannot be opened is left to the replacement.
  ASSERT_TRUE(MakeDirectory(dir_ / "dir/ZD000"));
  const int open = OpenHandleCount();
  Replaced found;
  EXPECT_TRUE(FindInTheWay(directory_, "dir/ZD000", &found));
  EXPECT_EQ(platform::FileKind::kDirectory, found.inTheWay.kind);
  EXPECT_FALSE(FindInTheWay(directory_, "dir/ZD001", &found));
  EXPECT_FALSE(FindInTheWay(directory_, "none/ZD000", &found));
  EXPECT_TRUE(FindInTheWay(directory_, "dir/", &found));
  EXPECT_EQ(platform::FileKind::kDirectory, found.inTheWay.kind);
  EXPECT_FALSE(FindInTheWay(directory_, "none/", &found));
  EXPECT_EQ(open, OpenHandleCount());
}

// A path with a directory part is written in that directory, which is
// opened and closed again; each step that fails is the outcome, with its
// reason, and leaves the old file and no temporary.
TEST_F(FileReplacementTest, ReplaceOutputStepByStep) {
  ASSERT_TRUE(MakeDirectory(dir_ / "sub"));
  WriteFile(dir_ / "sub/out", {'o', 'l', 'd'});
  const int open = OpenHandleCount();
  struct Case {
    const char* what;
    const char* path;
    TestContent::Fault fault;
    Replaced::Step step;
    int error;
  };
  const Case kCases[] = {
      {"written", "sub/out", TestContent::kNone, Replaced::Step::kDone, 0},
      {"the write fails", "sub/out", TestContent::kWrite, Replaced::Step::kWrite, ENOSPC},
      {"the check fails", "sub/out", TestContent::kCheck, Replaced::Step::kCheck, EILSEQ},
      {"no such directory", "none/out", TestContent::kNone, Replaced::Step::kDirectory, ENOENT},
      {"no name", "sub/", TestContent::kNone, Replaced::Step::kDirectory, EISDIR},
  };
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    WriteFile(dir_ / "sub/out", {'o', 'l', 'd'});
    ReplacementRun run;
    TestContent content(t.fault);
    Replaced replaced = ReplaceOutput(run, directory_, t.path, content, Replacing::kUsersFile);
    EXPECT_EQ(t.step, replaced.step);
    EXPECT_EQ(t.error, replaced.error);
    EXPECT_EQ(0, replaced.unflushed);
    EXPECT_EQ(t.step == Replaced::Step::kDone ? "new" : "old", Text(ReadFile(dir_ / "sub/out")));
    if (t.fault == TestContent::kCheck) {
      EXPECT_NE(std::string::npos, content.checked.find("sub/.out.zelvorin-")) << content.checked;
    }
    EXPECT_EQ(std::vector<std::string>{"out"}, [&] {
      std::vector<std::string> names;
      for (const DirectoryEntry& entry : ListDirectory(dir_ / "sub")) names.push_back(entry.name);
      return names;
    }());
    EXPECT_EQ(open, OpenHandleCount()) << "the directory is closed again";
  }
}

// A run cleans each directory once, for all its own names, however many
// files it writes there; without names of its own, each target's.
TEST_F(FileReplacementTest, ARunCleansEachDirectoryOnce) {
  const std::string dead = std::to_string(DeadProcessId());
  auto leave = [&](const std::string& target) {
    const std::string name = "." + target + ".zelvorin-" + dead + "-0";
    WriteFile(dir_ / name, {'x'});
    EXPECT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
    return name;
  };
  const std::string zd000 = leave("ZD000");
  ReplacementRun run(OwnName);
  TestContent content;
  ASSERT_TRUE(ReplaceOutput(run, directory_, "ZD000", content, Replacing::kOneOfMany).Done());
  EXPECT_EQ((std::vector<std::string>{"ZD000"}), Names());
  // A leftover that turns up later in a cleaned directory stays for the
  // next run, even under another spelling of that directory.
  const std::string voice = leave("VOICE.BIN");
  ASSERT_TRUE(ReplaceOutput(run, directory_, "VOICE.BIN", content, Replacing::kOneOfMany).Done());
  platform::Directory again;
  ASSERT_TRUE(platform::OpenDirectory((dir_.path() + "/.").c_str(), &again));
  ASSERT_TRUE(ReplaceOutput(run, again, "VOICE.BIN", content, Replacing::kOneOfMany).Done());
  platform::CloseDirectory(&again);
  EXPECT_EQ((std::vector<std::string>{voice, "VOICE.BIN", "ZD000"}), [&] {
    std::vector<std::string> names = Names();
    std::sort(names.begin(), names.end());
    return names;
  }());
  // Without names of its own, the run cleans for each new target.
  ReplacementRun each;
  ASSERT_TRUE(ReplaceOutput(each, directory_, "ZD000", content, Replacing::kOneOfMany).Done());
  EXPECT_EQ(3u, Names().size());
  ASSERT_TRUE(ReplaceOutput(each, directory_, "VOICE.BIN", content, Replacing::kOneOfMany).Done());
  EXPECT_EQ(2u, Names().size());
}

// --- WriteAt and CopyFrom ---

TEST_F(FileReplacementTest, WriteAtOverwritesAndWritesGoOnAtTheEnd) {
  WriteFile(dir_ / "source", {'0', '1', '2', '3', '4', '5'});
  std::FILE* source = OpenFile(dir_ / "source", "rb");
  ASSERT_NE(nullptr, source);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.CopyFrom(source));
  std::fclose(source);
  const unsigned char patch[] = {'a', 'b'};
  ASSERT_TRUE(replacement.WriteAt(2, patch, sizeof patch));
  ASSERT_TRUE(replacement.WriteAt(0, patch + 1, 1));
  ASSERT_TRUE(replacement.Write(patch, 1));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ("b1ab45a", dir_.Files()["ZD000"]);
}

// The whole source, from its first byte whatever its position, after what
// was written before; unwritten bytes of the stream count.
TEST_F(FileReplacementTest, CopyFromCopiesTheWholeSource) {
  WriteFile(dir_ / "source", {'s', 'o', 'u', 'r', 'c', 'e'});
  std::FILE* source = OpenFile(dir_ / "source", "r+b");
  ASSERT_NE(nullptr, source);
  ASSERT_EQ(0, std::fseek(source, 0, SEEK_END));
  ASSERT_EQ(2u, std::fwrite("!!", 1, 2, source));  // still in the stream's buffer
  ASSERT_EQ(0, std::fseek(source, 3, SEEK_SET));
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  const unsigned char before[] = {'>'};
  ASSERT_TRUE(replacement.Write(before, 1));
  ASSERT_TRUE(replacement.CopyFrom(source));
  ASSERT_TRUE(replacement.Write(before, 1));
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(">source!!>", dir_.Files()["ZD000"]);
  EXPECT_EQ('r', std::fgetc(source));  // the stream reads on from where it was
  std::fclose(source);
}

// A stream that cannot seek is copied from where it is to its end, past
// the first chunk of a plain copy too.
TEST_F(FileReplacementTest, CopyFromAPipe) {
  std::string data(100 * 1024, 'p');
  data[0] = 'a';
  data.back() = 'z';
  std::FILE* pipe = OpenPipeWith(data);
  ASSERT_NE(nullptr, pipe);
  ASSERT_EQ('a', std::fgetc(pipe));
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  ASSERT_TRUE(replacement.CopyFrom(pipe));
  std::fclose(pipe);
  ASSERT_TRUE(replacement.Commit());
  EXPECT_EQ(data.substr(1), dir_.Files()["ZD000"]);
}

// A source that cannot be read is a failure with its reason.
TEST_F(FileReplacementTest, ASourceThatCannotBeRead) {
  WriteFile(dir_ / "source", {'s'});
  std::FILE* source = OpenFile(dir_ / "source", "ab");  // for writing only
  ASSERT_NE(nullptr, source);
  FileReplacement replacement;
  ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
  const int kWant = OnWindows() ? EACCES : EBADF;  // the system's reason
  EXPECT_FALSE(replacement.CopyFrom(source));
  EXPECT_EQ(kWant, errno);
  std::fclose(source);
  EXPECT_FALSE(replacement.Commit());
  EXPECT_EQ(kWant, errno);
  EXPECT_EQ(std::vector<std::string>{"source"}, Names());
}

// A big file of a few data extents costs what they cost, and its holes
// stay holes, up to a hole at its end; the copy lands after what was
// written before, and writes then go on at its end. So on one file system
// (the system's copy) and across two (the plain copy), down to a file of
// one byte and an empty one.
TEST_F(FileReplacementTest, CopyFromKeepsHoles) {
  if (AllocatedBytes(dir_.path()) < 0) GTEST_SKIP() << "the system does not say what a file takes";
  struct Case {
    const char* what;
    std::string sourceDir;
  };
  std::vector<Case> cases = {{"same file system", dir_.path()}};
  if (ModeOf("/dev/shm") >= 0) cases.push_back({"another file system", "/dev/shm"});
  const int64_t kGiB = int64_t{1} << 30;
  const int64_t kLength = 2 * kGiB + (1 << 20);  // a hole of 1 MiB at the end
  struct Extent {
    int64_t offset;
    size_t size;
  };
  const Extent kExtents[] = {{0, 4096}, {kGiB + 12345, 200 * 1024}, {2 * kGiB - 4096, 4096}};
  // Bytes that differ from block to block, so a misplaced chunk shows.
  auto bytesOf = [](const Extent& extent) {
    std::string bytes(extent.size, '\0');
    for (size_t i = 0; i < extent.size; ++i)
      bytes[i] = static_cast<char>((extent.offset + int64_t(i)) / 4096 % 251 + 1);
    return bytes;
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    ScratchDir sourceDir(t.sourceDir);
    std::string path = sourceDir / "sparse";
    for (const Extent& extent : kExtents) {
      std::string bytes = bytesOf(extent);
      ASSERT_TRUE(WriteAt(path, extent.offset, bytes.data(), bytes.size()));
    }
    ASSERT_TRUE(SetLength(path, kLength));
    WriteFile(sourceDir / "one", {'1'});
    WriteFile(sourceDir / "empty", {});
    for (const char* name : {"sparse", "one", "empty"}) {
      SCOPED_TRACE(name);
      std::FILE* source = OpenFile(sourceDir / name, "rb");
      ASSERT_NE(nullptr, source);
      FileReplacement replacement;
      ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
      const unsigned char head[] = {'H'}, tail[] = {'T'};
      ASSERT_TRUE(replacement.Write(head, 1));
      ASSERT_TRUE(replacement.CopyFrom(source));
      std::fclose(source);
      ASSERT_TRUE(replacement.Write(tail, 1));
      ASSERT_TRUE(replacement.Commit());
      std::string target = dir_ / "ZD000";
      if (std::strcmp(name, "sparse") != 0) {
        EXPECT_EQ(std::strcmp(name, "one") == 0 ? "H1T" : "HT", dir_.Files()["ZD000"]);
        continue;
      }
      // The data and a few blocks more: the head shifts each extent into
      // one block more, the tail takes one. (The source may sit in huge
      // pages: it is no measure.)
      int64_t data = 0;
      for (const Extent& extent : kExtents) data += int64_t(extent.size);
      EXPECT_LE(AllocatedBytes(target), data + 8 * 4096);
      std::FILE* copy = OpenFile(target, "rb");
      ASSERT_NE(nullptr, copy);
      for (const Extent& extent : kExtents) {
        SCOPED_TRACE(extent.offset);
        ASSERT_EQ(0, std::fseek(copy, static_cast<long>(extent.offset + 1), SEEK_SET));
        std::string back(extent.size, '\0');
        ASSERT_EQ(extent.size, std::fread(&back[0], 1, back.size(), copy));
        EXPECT_TRUE(back == bytesOf(extent));
      }
      struct Probe {
        int64_t offset;  // in the copy, after the head
        int want;
      };
      const Probe kProbes[] = {{0, 'H'}, {4097, 0}, {kGiB + 12345, 0}, {2 * kGiB + 1, 0},
                               {kLength, 0}, {kLength + 1, 'T'}};
      for (const Probe& probe : kProbes) {
        SCOPED_TRACE(probe.offset);
        ASSERT_EQ(0, std::fseek(copy, static_cast<long>(probe.offset), SEEK_SET));
        EXPECT_EQ(probe.want, std::fgetc(copy));
      }
      EXPECT_EQ(EOF, std::fgetc(copy));
      std::fclose(copy);
    }
  }
}

// --- Who removes a temporary ---

// A temporary that the cleanup would take for abandoned, but for its lock:
// its writer runs, here in this very process.
TEST_F(FileReplacementTest, ALiveWritersTemporaryIsLeftAlone) {
  for (bool finished : {false, true}) {
    SCOPED_TRACE(finished);
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
    ASSERT_TRUE(replacement.Write(kData, 3));
    if (finished) {
      ASSERT_TRUE(replacement.FinishWriting());  // the lock outlives the writes
    }
    ASSERT_TRUE(SetModifiedSecondsAgo(replacement.TemporaryPath(), 3600));
    RemoveAbandonedTemporaries(directory_, OwnName);
    EXPECT_EQ(std::vector<std::string>{NameOf(replacement)}, Names());
    if (!finished) {
      ASSERT_TRUE(replacement.Write(kData + 3, sizeof kData - 3));
    }
    ASSERT_TRUE(replacement.Commit());
    EXPECT_EQ(finished ? std::string(kData, kData + 3) : std::string(kData, kData + sizeof kData),
              dir_.Files()["ZD000"]);
    ASSERT_TRUE(RemoveFile(dir_ / "ZD000"));
  }
}

// A leftover that another program holds is a live writer's: the cleanup
// leaves it at once, never waiting for it to be let go of.
TEST_F(FileReplacementTest, TheCleanupNeverWaitsForAHeldLeftover) {
  if (!OnWindows()) GTEST_SKIP() << "POSIX has no sharing modes";
  const std::string name = ".ZD000.zelvorin-" + std::to_string(DeadProcessId()) + "-0";
  WriteFile(dir_ / name, {'h'});
  ASSERT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
  intptr_t hold = HoldOpen(dir_ / name);
  ASSERT_NE(-1, hold);
  auto start = std::chrono::steady_clock::now();
  RemoveAbandonedTemporaries(directory_, OwnName);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  LetGo(hold);
  EXPECT_EQ(std::vector<std::string>{name}, Names());
  EXPECT_GT(0.5, seconds);
}

// A target that another program holds is tried again for about a second:
// let go of within it, it is replaced; held on, the commit fails as in
// use, and the target and the directory stay as they were.
TEST_F(FileReplacementTest, ATargetInUseIsTriedAgain) {
  if (!OnWindows()) GTEST_SKIP() << "POSIX has no sharing modes";
  for (int letGoAfterMs : {200, -1}) {
    SCOPED_TRACE(letGoAfterMs);
    WriteFile(dir_ / "ZD000", {'o', 'l', 'd'});
    intptr_t hold = HoldOpen(dir_ / "ZD000");
    ASSERT_NE(-1, hold);
    std::thread letGo;
    if (letGoAfterMs >= 0) {
      letGo = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(letGoAfterMs));
        LetGo(hold);
      });
    }
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(directory_, "ZD000"));
    ASSERT_TRUE(replacement.Write(kData, sizeof kData));
    auto start = std::chrono::steady_clock::now();
    errno = 0;
    bool committed = replacement.Commit();
    int error = errno;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (letGo.joinable()) {
      letGo.join();
      EXPECT_TRUE(committed);
      EXPECT_EQ(std::string(kData, kData + sizeof kData), dir_.Files()["ZD000"]);
    } else {
      LetGo(hold);
      EXPECT_FALSE(committed);
      EXPECT_EQ(EBUSY, error);
      EXPECT_STREQ("in use by another program", platform::ErrorText(error));
      EXPECT_LE(0.95, seconds);
      EXPECT_GT(3.0, seconds);
      EXPECT_EQ((Files{{"ZD000", "old"}}), dir_.Files());
    }
    EXPECT_EQ(std::vector<std::string>{"ZD000"}, Names());
    ASSERT_TRUE(RemoveFile(dir_ / "ZD000"));
  }
}

// Files left by hand, no lock on any: the name, the age and the kind of
// file decide.
TEST_F(FileReplacementTest, WhatTheCleanupRemoves) {
  enum Kind { kFile, kLink, kFifo, kDirectory, kOtherUsers };
  struct Case {
    const char* why;
    const char* name;
    Kind kind;
    double age;  // seconds since it changed
    bool removed;
  };
  const Case kCases[] = {
      {"abandoned", ".ZD000.zelvorin-7-0", kFile, 3600, true},
      {"abandoned, another name", ".VOICE.BIN.zelvorin-4194304-99", kFile, 3600, true},
      {"a minute quiet", ".ZD000.zelvorin-7-1", kFile, 60.5, true},
      {"not quite a minute", ".ZD000.zelvorin-7-2", kFile, 59.5, false},
      {"changed now", ".ZD000.zelvorin-7-3", kFile, 0, false},
      {"changed in the future", ".ZD000.zelvorin-7-4", kFile, -3600, false},
      {"a target with the marker in it", ".A.zelvorin-1-0.zelvorin-7-0", kFile, 3600, true},
      {"the longest process ID", ".ZD000.zelvorin-4294967295-0", kFile, 3600, true},
      {"a process ID too long", ".ZD000.zelvorin-12345678901-0", kFile, 3600, false},
      {"a leading zero in the ID", ".ZD000.zelvorin-030000-00", kFile, 3600, false},
      {"a zero ID", ".ZD000.zelvorin-0-0", kFile, 3600, false},
      {"no attempt", ".ZD000.zelvorin-1-", kFile, 3600, false},
      {"a leading zero in the attempt", ".ZD000.zelvorin-1-01", kFile, 3600, false},
      {"an attempt never made", ".ZD000.zelvorin-1-100", kFile, 3600, false},
      {"more after the attempt", ".ZD000.zelvorin-1-0x", kFile, 3600, false},
      {"a letter in the attempt", ".ZD000.zelvorin-1-1x", kFile, 3600, false},
      {"a letter in the process ID", ".ZD000.zelvorin-1x-0", kFile, 3600, false},
      {"no process ID", ".ZD000.zelvorin--0", kFile, 3600, false},
      {"no dot in front", "ZD000.zelvorin-1-0", kFile, 3600, false},
      {"no target", "..zelvorin-1-0", kFile, 3600, false},
      {"not an output's name", ".NOTANOUTPUT.zelvorin-1-0", kFile, 3600, false},
      {"a link: its target stays", ".ZD000.zelvorin-8-0", kLink, 3600, false},
      {"a FIFO: no waiting on it", ".ZD000.zelvorin-8-1", kFifo, 3600, false},
      {"a directory", ".ZD000.zelvorin-8-2", kDirectory, 3600, false},
      {"another user's, in a sticky directory", ".ZD000.zelvorin-8-3", kOtherUsers, 3600, false},
  };
  WriteFile(dir_ / "target", {'t'});
  // A sticky directory that anyone may write in, as /tmp is.
  SetMode(dir_.path(), 01777);
  std::map<std::string, bool> want;
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.why);
    std::string path = dir_ / t.name;
    bool made = true;
    switch (t.kind) {
      case kFile: WriteFile(path, {'x'}); break;
      case kLink: made = MakeSymlink(dir_ / "target", path); break;
      case kFifo: made = MakeFifo(path); break;
      case kDirectory: made = MakeDirectory(path); break;
      case kOtherUsers:
        WriteFile(path, {'x'});
        made = GiveToAnotherUser(path);
        if (!made) RemoveFile(path);
        break;
    }
    if (!made) continue;  // no links or FIFOs on Windows; another user only as root
    ASSERT_TRUE(SetModifiedSecondsAgo(path, t.age));
    want[t.name] = !t.removed;
  }
  const int open = OpenHandleCount();
  RemoveAbandonedTemporaries(directory_, OwnName);
  EXPECT_EQ(open, OpenHandleCount());  // nothing it looked at stays open
  for (const Case& t : kCases) {
    if (want.count(t.name) == 0) continue;
    SCOPED_TRACE(t.why);
    bool there = false;
    for (const std::string& name : Names()) there = there || name == t.name;
    EXPECT_EQ(want[t.name], there);
  }
  EXPECT_EQ("t", dir_.Files()["target"]);
}

// --- Across processes ---

// The process ID in a name says nothing: another run removes a temporary
// of a running process that holds no lock on it, and leaves one of an
// ended process that some live writer does hold (another PID namespace,
// an ID used again).
TEST(FileReplacementProcessTest, TheLockDecidesNotTheProcessId) {
  ScratchDir inputs;
  WriteFile(inputs / "disk.d88", Build(StandardDisk("LOCKS")));
  ScratchDir dir;
  platform::Directory directory;
  ASSERT_TRUE(platform::OpenDirectory(dir.path().c_str(), &directory));
  const std::string running = ".ZD000.zelvorin-" + std::to_string(ThisProcessId()) + "-0";
  const std::string held = ".ZV000.zelvorin-" + std::to_string(DeadProcessId()) + "-0";
  WriteFile(dir / running, {'r'});
  platform::Temporary temporary;
  ASSERT_TRUE(platform::CreateTemporary(directory, held.c_str(), &temporary));
  ASSERT_TRUE(SetModifiedSecondsAgo(dir / running, 3600));
  ASSERT_TRUE(SetModifiedSecondsAgo(dir / held, 3600));
  RunResult run = RunProgram(dir.path(), ZELVORIN_PATH, {inputs / "disk.d88"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  bool runningThere = false, heldThere = false;
  for (const DirectoryEntry& entry : ListDirectory(dir.path())) {
    runningThere = runningThere || entry.name == running;
    heldThere = heldThere || entry.name == held;
  }
  EXPECT_FALSE(runningThere);
  EXPECT_TRUE(heldThere);
  platform::RemoveTemporary(directory, held.c_str(), &temporary);
}

// One step of the first temporary of a run of zelvorin made to fail: the
// run says so for that file and ends with status 1, the old file of that
// name stays and no temporary is left; a lock the system does not have is
// no failure. strace finds the step by the temporary's name (-y) and fails
// that one call.
TEST(FileReplacementProcessTest, EachStepThatFails) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  struct Case {
    const char* what;
    const char* call;
    const char* marker;  // on the line of that call
    const char* error;
    const char* reason;  // "": the run succeeds
  };
  const Case kCases[] = {
      {"the close of the data", "close", "close(", "EIO", "Input/output error"},
      {"the rename", "renameat", "renameat(", "EIO", "Input/output error"},
      {"the second descriptor", "fcntl", "F_DUPFD_CLOEXEC", "EMFILE", "Too many open files"},
      {"the lock", "fcntl", "F_OFD_SETLK", "EIO", "Input/output error"},
      {"a lock another holds", "fcntl", "F_OFD_SETLK", "EAGAIN", "Device or resource busy"},
      {"no such locks", "fcntl", "F_OFD_SETLK", "EINVAL", ""},
      {"no such locks on this file system", "fcntl", "F_OFD_SETLK", "ENOLCK", ""},
      {"no such locks in this kernel", "fcntl", "F_OFD_SETLK", "ENOSYS", ""},
      {"no such locks for this file", "fcntl", "F_OFD_SETLK", "EOPNOTSUPP", ""},
  };
  ScratchDir inputs;
  WriteFile(inputs / "disk.d88", Build(StandardDisk("STEPS")));
  const std::vector<std::string> args = {inputs / "disk.d88"};
  ScratchDir reference;
  ASSERT_EQ(0, RunProgram(reference.path(), ZELVORIN_PATH, args).exitStatus);
  const Files want = reference.Files();
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    // The sanitizers' runtime closes descriptors of its own now and then,
    // so the number of a close differs from run to run there.
    if (ZELVORIN_SANITIZED && std::string(t.call) == "close") continue;
    // Which call of its kind is the first temporary's, and whose.
    ScratchDir traced;
    std::string trace = inputs / "calls.txt";
    RunProgram(traced.path(), "/usr/bin/strace",
               {"-qq", "-y", "-o", trace, "-e", std::string("trace=") + t.call, ZELVORIN_PATH,
                args[0]},
               options);
    std::string calls = Text(ReadFile(trace));
    int n = 0;
    std::string target;
    for (size_t at = 0; at < calls.size() && target.empty();) {
      size_t end = calls.find('\n', at);
      std::string line = calls.substr(at, end - at);
      at = end == std::string::npos ? calls.size() : end + 1;
      ++n;
      size_t marker = line.find(".zelvorin-");
      if (marker == std::string::npos || line.find(t.marker) == std::string::npos) continue;
      size_t start = line.find_last_of("/\"", marker - 1) + 2;
      target = line.substr(start, marker - start);
    }
    ASSERT_NE("", target) << calls;
    ScratchDir dir;
    WriteFile(dir / target, {'o', 'l', 'd'});
    RunResult run = RunProgram(
        dir.path(), "/usr/bin/strace",
        {"-qq", "-o", "/dev/null", "-e", std::string("trace=") + t.call, "-e",
         std::string("inject=") + t.call + ":error=" + t.error + ":when=" + std::to_string(n),
         ZELVORIN_PATH, args[0]},
        options);
    Files files = want;
    if (*t.reason != '\0') {
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("zelvorin: cannot write " + target + ": " + t.reason + "\n", run.err);
      files[target] = "old";
    } else {
      EXPECT_EQ(0, run.exitStatus);
      EXPECT_EQ("", run.err);
    }
    EXPECT_EQ(files, dir.Files());
    EXPECT_EQ(files.size(), ListDirectory(dir.path()).size());  // no temporary, regular or not
  }
}

// The strace run of zelvorin whose calls are traced in trace; its
// arguments after strace's own.
std::vector<std::string> Traced(const std::vector<std::string>& strace,
                                const std::vector<std::string>& zelvorin) {
  std::vector<std::string> args = {"-qq"};
  args.insert(args.end(), strace.begin(), strace.end());
  args.push_back(ZELVORIN_PATH);
  args.insert(args.end(), zelvorin.begin(), zelvorin.end());
  return args;
}

// Where the system has no such locks, the cleanup cannot tell a live
// writer's temporary from an abandoned one, and leaves it.
TEST(FileReplacementProcessTest, NoLocksNoCleanup) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  ScratchDir inputs;
  WriteFile(inputs / "disk.d88", Build(StandardDisk("NOLOCKS")));
  const std::string leftover = ".ZD000.zelvorin-" + std::to_string(DeadProcessId()) + "-0";
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  // Which fcntl call is the cleanup's test of the lock.
  ScratchDir traced;
  WriteFile(traced / leftover, {'l'});
  ASSERT_TRUE(SetModifiedSecondsAgo(traced / leftover, 3600));
  std::string trace = inputs / "calls.txt";
  RunProgram(traced.path(), "/usr/bin/strace",
             Traced({"-o", trace, "-e", "trace=fcntl"}, {inputs / "disk.d88"}), options);
  std::string calls = Text(ReadFile(trace));
  size_t at = calls.find("F_RDLCK");
  ASSERT_NE(std::string::npos, at) << calls;
  int n = 1 + static_cast<int>(std::count(calls.begin(), calls.begin() + at, '\n'));
  ScratchDir dir;
  WriteFile(dir / leftover, {'l'});
  ASSERT_TRUE(SetModifiedSecondsAgo(dir / leftover, 3600));
  RunResult run = RunProgram(
      dir.path(), "/usr/bin/strace",
      Traced({"-o", "/dev/null", "-e", "trace=fcntl", "-e",
              "inject=fcntl:error=EINVAL:when=" + std::to_string(n)},
             {inputs / "disk.d88"}),
      options);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("l", dir.Files()[leftover]);
}

// The extraction looks for abandoned temporaries once, however many
// files it writes: the worst case's 1,137 files list the directory once.
TEST(FileReplacementProcessTest, TheExtractionListsItsDirectoryOnce) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  ScratchDir inputs;
  Image image = StandardDisk("MANY");
  for (int slot = 0; slot < 300; ++slot) PutRecord(image, slot * 256, 200);
  WriteFile(inputs / "disk.d88", Build(image));
  ScratchDir dir;
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (int run = 0; run < 2; ++run) {  // into an empty directory, then over its files
    std::string trace = inputs / "calls.txt";
    RunResult result = RunProgram(
        dir.path(), "/usr/bin/strace",
        Traced({"-o", trace, "-e", "trace=getdents64,newfstatat,fstat"},
               {"-q", inputs / "disk.d88"}),
        options);
    ASSERT_EQ(0, result.exitStatus) << result.err;
    std::string calls = Text(ReadFile(trace));
    int listings = 0, looks = 0;
    for (size_t at = 0; at < calls.size(); at = calls.find('\n', at) + 1) {
      std::string line = calls.substr(at, calls.find('\n', at) - at);
      listings += line.compare(0, 10, "getdents64") == 0 && line.size() > 4 &&
                  line.compare(line.size() - 4, 4, " = 0") == 0;
      looks += line.compare(0, 10, "getdents64") != 0;
    }
    EXPECT_EQ(1, listings) << calls;
    EXPECT_GT(20, looks) << "no look at the directory per file";
    EXPECT_LT(300u, ListDirectory(dir.path()).size());
  }
}

// An interrupt late in a run, after several files: its temporary goes
// too, as the first file's does. strace holds the seventh write.
TEST(FileReplacementProcessTest, AnInterruptLateInARun) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "POSIX signals, strace";
  ScratchDir inputs;
  WriteFile(inputs / "disk.d88", Build(StandardDisk("LATE")));
  ScratchDir dir;
  bool signalled = false;
  int number = 0;
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  options.whileRunning = [&](long) {
    for (int i = 0; i < 2000 && !signalled; ++i) {
      int files = 0;
      long pid = 0;
      for (const DirectoryEntry& entry : ListDirectory(dir.path())) {
        size_t marker = entry.name.find(".zelvorin-");
        if (marker == std::string::npos) {
          ++files;
        } else {
          pid = std::atol(entry.name.c_str() + marker + 10);
        }
      }
      if (pid != 0 && files == 6) signalled = SendSignal(pid, "TERM", &number);
      if (!signalled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  RunResult run = RunProgram(
      dir.path(), "/usr/bin/strace",
      Traced({"-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:delay_enter=500000:when=7"},
             {inputs / "disk.d88"}),
      options);
  ASSERT_TRUE(signalled);
  EXPECT_EQ(number, run.signal);
  EXPECT_EQ(6u, ListDirectory(dir.path()).size());  // the six files written, no temporary
}

}  // namespace

namespace {

// --- The programs' OUT, written as ReplaceOutput writes a user's file ---

class UsersFileTest : public ::testing::Test {
 protected:
  struct Program {
    const char* what;
    std::string path;
    std::vector<std::string> args;  // before OUT is put in for "OUT"
    bool hasDryRun;                 // a message for the null device names -n
  };

  void SetUp() override {
    Image image = StandardDisk("OUTS");
    PutRecord(image, 3 * 4096, 700);
    WriteFile(dir_ / "s.d88", Build(image));
    ASSERT_TRUE(MakeDirectory(dir_ / "files"));
    ASSERT_EQ(0, RunProgram(dir_ / "files", ZELVORIN_PATH, {"-q", "../s.d88"}).exitStatus);
    Bytes record = ReadFile(dir_ / "files/ZD000");
    record[10] = 'E';
    WriteFile(dir_ / "files/ZD000", record);
    programs_.push_back({"pack", ZELVORIN_PACK_PATH, {"-d", "files", "-o", "OUT", "s.d88"}, true});
    if (!ReadFile(ZELVORIN_PATCH_PATH).empty() || OnWindows()) {
      ASSERT_EQ(0, Run(ZELVORIN_PATCH_PATH, {"--create", "-d", "files", "-o", "p.zip", "s.d88"})
                       .exitStatus);
      programs_.push_back(
          {"patch --create", ZELVORIN_PATCH_PATH, {"--create", "-d", "files", "-o", "OUT", "s.d88"},
           false});
      programs_.push_back(
          {"patch --apply", ZELVORIN_PATCH_PATH, {"--apply", "-o", "OUT", "p.zip", "s.d88"}, true});
    }
    if (!ReadFile(ZELVORIN_CONVERT_PATH).empty() || OnWindows())
      programs_.push_back(
          {"convert", ZELVORIN_CONVERT_PATH, {"--replace", "--to=raw", "s.d88", "OUT"}, false});
  }

  RunResult Run(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) {
    return RunProgram(dir_.path(), program, args, options);
  }

  // The program's arguments with OUT named out.
  static std::vector<std::string> With(const Program& program, const std::string& out) {
    std::vector<std::string> args = program.args;
    for (std::string& arg : args)
      if (arg == "OUT") arg = out;
    return args;
  }

  // The name its messages begin with.
  static std::string Name(const Program& program) {
    const std::string what = program.what;
    return what.substr(0, 5) == "patch" ? "zelvorin-patch" : "zelvorin-" + what;
  }

  void ExpectNoTemporary() {
    for (const DirectoryEntry& entry : ListDirectory(dir_.path()))
      EXPECT_EQ(std::string::npos, entry.name.find(".zelvorin-")) << entry.name;
  }

  ScratchDir dir_;
  std::vector<Program> programs_;
};

// Each program removes the temporaries of OUT that ended runs left, and
// leaves those of other names.
TEST_F(UsersFileTest, EachRemovesItsOwnLeftovers) {
  const std::string dead = std::to_string(DeadProcessId());
  const std::string own = ".out.2d.zelvorin-" + dead + "-0";
  const std::string other = ".other.2d.zelvorin-" + dead + "-0";
  for (const Program& program : programs_) {
    SCOPED_TRACE(program.what);
    for (const std::string& name : {own, other}) {
      WriteFile(dir_ / name, {'l'});
      ASSERT_TRUE(SetModifiedSecondsAgo(dir_ / name, 3600));
    }
    RunResult run = Run(program.path, With(program, "out.2d"));
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_TRUE(ReadFile(dir_ / own).empty());
    EXPECT_EQ("l", Text(ReadFile(dir_ / other)));
  }
}

// An OUT of the longest name the system takes is written, and leaves no
// temporary.
TEST_F(UsersFileTest, OutOfTheLongestName) {
  const std::string out = std::string(252, 'L') + ".2d";
  for (const Program& program : programs_) {
    SCOPED_TRACE(program.what);
    RunResult run = Run(program.path, With(program, out));
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_LT(1000u, ReadFile(dir_ / out).size());
    ExpectNoTemporary();
    ASSERT_TRUE(RemoveFile(dir_ / out));
  }
}

// An OUT that is no regular file, or a link to one that is none, is
// refused with its kind named, and stays as it was; for the null device
// the message points to -n where the program has it.
TEST_F(UsersFileTest, OutThatIsNoFileIsRefused) {
  struct Case {
    const char* out;
    std::string reason;
  };
  ASSERT_TRUE(MakeDirectory(dir_ / "dir.2d"));
  std::vector<Case> cases = {{"dir.2d", "it is a directory, not a file"}};
  if (OnWindows()) cases.push_back({"NUL", "it is a device, not a file"});
  if (!OnWindows()) {  // POSIX FIFOs, links and devices
    ASSERT_TRUE(MakeFifo(dir_ / "fifo.2d"));
    ASSERT_TRUE(MakeSymlink("/dev/null", dir_ / "null.2d"));
    ASSERT_TRUE(MakeSymlink(dir_ / "dir.2d", dir_ / "todir.2d"));
    cases.push_back({"fifo.2d", "it is a FIFO, not a file"});
    cases.push_back({"null.2d", "it is a symbolic link to a device, not a file"});
    cases.push_back({"todir.2d", "it is a symbolic link to a directory, not a file"});
  }
  const Files before = dir_.Files();
  for (const Program& program : programs_) {
    for (const Case& t : cases) {
      SCOPED_TRACE(std::string(program.what) + " " + t.out);
      RunResult run = Run(program.path, With(program, t.out));
      EXPECT_EQ(1, run.exitStatus);
      EXPECT_EQ("", run.out);
      const bool advice = program.hasDryRun && (std::string(t.out) == "null.2d" ||
                                                std::string(t.out) == "NUL");
      EXPECT_EQ(Name(program) + ": cannot write " + t.out + ": " + t.reason +
                    (advice ? " (-n checks and writes nothing)" : "") + "\n",
                run.err);
    }
  }
  EXPECT_EQ(before, dir_.Files());
  EXPECT_TRUE(ListDirectory(dir_ / "dir.2d").empty());
  ExpectNoTemporary();
}

// OUT's data reaches stable storage before its rename, and the rename
// after it: the temporary flushed, renamed, then its directory flushed,
// once each. The extraction's many files are not flushed.
TEST_F(UsersFileTest, OutIsFlushedBeforeAndAfterItsRename) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  const std::string trace = dir_ / "calls.txt";
  for (const Program& program : programs_) {
    SCOPED_TRACE(program.what);
    std::vector<std::string> args = {"-qq", "-y", "-o", trace, "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2",
                                     program.path};
    for (const std::string& arg : With(program, "out.2d")) args.push_back(arg);
    ASSERT_EQ(0, Run("/usr/bin/strace", args, options).exitStatus);
    std::vector<std::string> calls;
    const std::string text = Text(ReadFile(trace));
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      std::string line = text.substr(at, text.find('\n', at) - at);
      std::string call = line.substr(0, line.find('('));
      if (call == "fsync" || call == "fdatasync")
        call += line.find(".out.2d.zelvorin-") != std::string::npos ? " temporary" : " directory";
      else
        call = "rename";
      calls.push_back(call);
    }
    EXPECT_EQ((std::vector<std::string>{"fsync temporary", "rename", "fsync directory"}), calls)
        << text;
    ASSERT_TRUE(RemoveFile(dir_ / "out.2d"));
  }
  ScratchDir extracted;
  RunResult run = RunProgram(extracted.path(), "/usr/bin/strace",
                             {"-qq", "-o", trace, "-e", "trace=fsync,fdatasync,sync_file_range",
                              ZELVORIN_PATH, "-q", dir_ / "s.d88"},
                             options);
  ASSERT_EQ(0, run.exitStatus);
  EXPECT_EQ("", Text(ReadFile(trace)));
}

// A flush of the data that fails fails the write: OUT stays as it was and
// no temporary is left. A flush of the directory that fails after the
// rename is a warning: OUT is written.
TEST_F(UsersFileTest, AFailedFlush) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const Program& program : programs_) {
    for (int when : {1, 2}) {
      SCOPED_TRACE(std::string(program.what) + (when == 1 ? ": the data" : ": the directory"));
      WriteFile(dir_ / "out.2d", {'o', 'l', 'd'});
      std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
                                       "inject=fsync:error=EIO:when=" + std::to_string(when),
                                       program.path};
      for (const std::string& arg : With(program, "out.2d")) args.push_back(arg);
      RunResult run = Run("/usr/bin/strace", args, options);
      if (when == 1) {
        EXPECT_EQ(1, run.exitStatus);
        EXPECT_EQ(Name(program) + ": cannot write out.2d: Input/output error\n", run.err);
        EXPECT_EQ("old", Text(ReadFile(dir_ / "out.2d")));
      } else {
        EXPECT_EQ(0, run.exitStatus);
        EXPECT_EQ(Name(program) +
                      ": warning: out.2d is written, but its directory cannot be flushed to "
                      "storage: Input/output error (a power cut now may lose it)\n",
                  run.err);
        EXPECT_LT(1000u, ReadFile(dir_ / "out.2d").size());
      }
      ExpectNoTemporary();
    }
  }
}

// Where the system has no open-file-description locks, a writer holds
// none on its temporary, and OUT is still flushed and written.
TEST_F(UsersFileTest, WhereTheSystemHasNoLocks) {
  if (OnWindows() || ReadFile("/usr/bin/strace").empty()) GTEST_SKIP() << "needs strace";
  if (ZELVORIN_UNDER_EMULATOR) GTEST_SKIP() << "strace would fail the emulator's own calls";
  RunOptions options;
  options.environment = {{"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const Program& program : programs_) {
    SCOPED_TRACE(program.what);
    WriteFile(dir_ / "out.2d", {'o', 'l', 'd'});
    // Which fcntl call is the writer's lock of its temporary.
    const std::string trace = dir_ / "calls.txt";
    std::vector<std::string> traced = {"-qq", "-o", trace, "-e", "trace=fcntl", program.path};
    for (const std::string& arg : With(program, "out.2d")) traced.push_back(arg);
    ASSERT_EQ(0, Run("/usr/bin/strace", traced, options).exitStatus);
    const std::string calls = Text(ReadFile(trace));
    ASSERT_TRUE(RemoveFile(trace));
    const size_t lock = calls.find("F_OFD_SETLK");
    ASSERT_NE(std::string::npos, lock) << calls;
    const int n = 1 + static_cast<int>(std::count(calls.begin(), calls.begin() + lock, '\n'));
    std::vector<std::string> args = {"-qq", "-o", "/dev/null", "-e", "trace=fcntl", "-e",
                                     "inject=fcntl:error=EINVAL:when=" + std::to_string(n),
                                     program.path};
    for (const std::string& arg : With(program, "out.2d")) args.push_back(arg);
    WriteFile(dir_ / "out.2d", {'o', 'l', 'd'});
    RunResult run = Run("/usr/bin/strace", args, options);
    EXPECT_EQ(0, run.exitStatus) << run.err;
    EXPECT_LT(1000u, ReadFile(dir_ / "out.2d").size());
    ExpectNoTemporary();
  }
}

// -o naming one of the files the pack or --create reads, or a file of
// the patch --apply reads as a directory, is refused, by whatever name,
// and nothing is written.
TEST_F(UsersFileTest, OutIsNeverAnEditedFile) {
  if (programs_.size() < 3) GTEST_SKIP() << "no zelvorin-patch";
  ASSERT_TRUE(MakeDirectory(dir_ / "p"));
  ASSERT_EQ(0, RunProgram(dir_ / "p", ZELVORIN_PATH, {"-q", "../s.d88"}).exitStatus);
  for (const char* name : {"README.txt", "source.sha256"})
    WriteFile(dir_ / (std::string("p/") + name), {'r'});
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string reason;
  };
  const bool hardLinks = MakeHardLink(dir_ / "files/VOICE.BIN", dir_ / "voice-link");
  std::vector<Case> cases = {
      {"pack", ZELVORIN_PACK_PATH, {"-d", "files", "-o", "files/ZD000", "s.d88"},
       "'files/ZD000' is one of the files to put back (files/ZD000): the pack never changes its "
       "input"},
      {"pack, another spelling", ZELVORIN_PACK_PATH,
       {"-d", "./files/", "-o", "files/../files/ZD000", "s.d88"},
       "'files/../files/ZD000' is one of the files to put back (./files/ZD000): the pack never "
       "changes its input"},
      {"--create", ZELVORIN_PATCH_PATH,
       {"--create", "-d", "files", "-o", "files/DRIVER1.BIN", "s.d88"},
       "'files/DRIVER1.BIN' is one of the edited files (files/DRIVER1.BIN): the patch never "
       "changes its input"},
      {"--apply of a patch directory", ZELVORIN_PATCH_PATH,
       {"--apply", "-o", "p/README.txt", "p", "s.d88"},
       "'p/README.txt' is a file of the patch (p/README.txt): the patch never changes its inputs"},
  };
  if (hardLinks) {
    cases.push_back({"pack, a hard link", ZELVORIN_PACK_PATH,
                     {"-d", "files", "-o", "voice-link", "s.d88"},
                     "'voice-link' is one of the files to put back (files/VOICE.BIN): the pack "
                     "never changes its input"});
  }
  const Files before = dir_.Files();
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    RunResult run = Run(t.program, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(": " + t.reason + "\nTry '")) << run.err;
  }
  EXPECT_EQ(before, dir_.Files());
  // A new name in DIR, which the pack does not read, is written.
  EXPECT_EQ(0, Run(ZELVORIN_PACK_PATH, {"-d", "files", "-o", "files/new.d88", "s.d88"}).exitStatus);
}

// OUT that is the very file standard input is, by any name, is refused
// where the container comes from standard input.
TEST_F(UsersFileTest, OutIsNeverStandardInput) {
  if (programs_.size() < 4) GTEST_SKIP() << "no zelvorin-patch or zelvorin-convert";
  RunOptions options;
  options.stdinPath = dir_ / "s.d88";
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string reason;
  };
  const Case kCases[] = {
      {"--create", ZELVORIN_PATCH_PATH, {"--create", "-d", "files", "-o", "./s.d88", "-"},
       "'./s.d88' is the container itself: the patch never changes its input"},
      {"--apply", ZELVORIN_PATCH_PATH, {"--apply", "-o", "./s.d88", "p.zip", "-"},
       "'./s.d88' is an input: the patch never changes its inputs"},
      {"convert", ZELVORIN_CONVERT_PATH, {"--replace", "--from=d88", "--to=raw", "-", "./s.d88"},
       "'./s.d88' is the input itself: a conversion never changes its input"},
  };
  const Files before = dir_.Files();
  for (const Case& t : kCases) {
    SCOPED_TRACE(t.what);
    RunResult run = Run(t.program, t.args, options);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find(": " + t.reason + "\nTry '")) << run.err;
  }
  EXPECT_EQ(before, dir_.Files());
}

// A dry run with -o OUT writes nothing, OUT and temporaries alike.
TEST_F(UsersFileTest, ADryRunWithOutWritesNothing) {
  WriteFile(dir_ / "out.d88", {'o', 'l', 'd'});
  const Files before = dir_.Files();
  RunResult run = Run(ZELVORIN_PACK_PATH, {"-n", "-d", "files", "-o", "out.d88", "s.d88"});
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("(dry run: nothing written)")) << run.out;
  RunResult fresh = Run(ZELVORIN_PACK_PATH, {"-n", "-d", "files", "-o", "new.d88", "s.d88"});
  EXPECT_EQ(0, fresh.exitStatus) << fresh.err;
  EXPECT_EQ(before, dir_.Files());
  ExpectNoTemporary();
}

}  // namespace
