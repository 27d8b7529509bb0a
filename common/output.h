// Where the extractor's results go: one line on standard output per file,
// and the files themselves, raw, in one directory (an OutputDirectory: a
// directory of the file system, or one in memory for the tests).
//
// In a directory of the file system (DiskDirectory) a file is written
// under a temporary name in its directory and renamed over its final name
// only once all of it is written and closed. So a failure at any point
// leaves an existing file of that name as it was and no temporary file
// behind, and an existing symbolic link, FIFO or read-only file of that
// name is replaced by a regular file (a directory stays in the way). A
// failure is reported on standard error as "zelvorin: cannot write NAME:
// REASON"; standard output that cannot be written is reported once, by
// Finish. The run goes on either way, and Finish tells whether everything
// was written.
#ifndef ZELVORIN_COMMON_OUTPUT_H_
#define ZELVORIN_COMMON_OUTPUT_H_

#include <cstdio>

#include "common/file_replacement.h"
#include "platform/platform.h"

// The directory a run writes its files into.
class OutputDirectory {
 public:
  // Replaces the file name with length bytes of data; 0, or the errno of
  // the step that failed, with the old file (if any) left as it was.
  virtual int Replace(const char* name, const unsigned char* data, int length) = 0;
  // Removes the temporaries of names for which isOwnName is true that
  // ended runs left behind.
  virtual void RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) = 0;
  // How messages name a file in it: "" or "DIR/", put before the name.
  virtual const char* Prefix() const = 0;

 protected:
  ~OutputDirectory() = default;
};

// A directory of the file system, each file replaced by ReplaceOutput as
// one of many (not flushed one by one); abandoned temporaries as
// RemoveAbandonedTemporaries finds them (a run killed mid-write, by
// SIGKILL or a power cut, cannot remove its own), once a run.
class DiskDirectory : public OutputDirectory {
 public:
  // directory (nullptr: the current one) is copied.
  explicit DiskDirectory(const platform::Directory* directory = nullptr);

  int Replace(const char* name, const unsigned char* data, int length) override;
  void RemoveDeadTemporaries(bool (*isOwnName)(const char* name)) override;
  const char* Prefix() const override { return directory_.prefix; }

 private:
  platform::Directory directory_;
  // Until RemoveDeadTemporaries names them, no name is the run's own.
  ReplacementRun run_{[](const char*) { return false; }};
};

class Output {
 public:
  // Lines go to lines (standard output in the tool; nullptr: none), files
  // into directory, which outlives the Output. A listing (listOnly) prints
  // the lines and writes no file.
  Output(std::FILE* lines, OutputDirectory& directory, bool listOnly = false);

  // Removes the temporaries of names for which isOwnName is true that
  // ended runs left behind in the directory; nothing for a listing.
  void RemoveDeadTemporaries(bool (*isOwnName)(const char* name));

  // printf to the lines stream.
  void PrintLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Replaces the file name with length bytes of data.
  void WriteFile(const char* name, const unsigned char* data, int length);

  // Flushes the lines. True when every line and file was written.
  bool Finish();

 private:
  void ReportFailure(const char* prefix, const char* name, int error);
  // Flushes the lines, noting the first failure.
  void FlushLines();

  std::FILE* lines_;
  OutputDirectory& directory_;
  bool listOnly_;
  int linesError_ = 0;  // errno of the first failed line, if any
  bool linesFailed_ = false;
  bool filesFailed_ = false;
};

#endif  // ZELVORIN_COMMON_OUTPUT_H_
