// Where the extractor's results go: one line on standard output per file,
// and the files themselves, raw, in one directory.
//
// A file is written under a temporary name in its directory and renamed
// over its final name only once all of it is written and closed. So a
// failure at any point leaves an existing file of that name as it was and
// no temporary file behind, and an existing symbolic link, FIFO or
// read-only file of that name is replaced by a regular file (a directory
// stays in the way). A failure is reported on standard error as
// "zelvorin: cannot write NAME: REASON"; standard output that cannot be
// written is reported once, by Finish. The run goes on either way, and
// Finish tells whether everything was written.
#ifndef ZELVORIN_COMMON_OUTPUT_H_
#define ZELVORIN_COMMON_OUTPUT_H_

#include <cstdio>

#include "common/file_replacement.h"
#include "platform/platform.h"

class Output {
 public:
  // Lines go to lines (standard output in the tool); files into directory
  // (nullptr: the current one), whose prefix messages show ("" or "DIR/").
  // A listing (listOnly) prints the lines and writes no file.
  explicit Output(std::FILE* lines, const platform::Directory* directory = nullptr,
                  bool listOnly = false);

  // Removes the temporaries of names for which isOwnName is true that
  // ended runs left behind (RemoveAbandonedTemporaries): a run killed
  // mid-write (SIGKILL, a power cut) cannot remove its own.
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
  platform::Directory directory_;
  // Until RemoveDeadTemporaries names them, no name is the run's own.
  ReplacementRun run_{[](const char*) { return false; }};
  bool listOnly_;
  int linesError_ = 0;  // errno of the first failed line, if any
  bool linesFailed_ = false;
  bool filesFailed_ = false;
};

#endif  // ZELVORIN_COMMON_OUTPUT_H_
