// Where the extractor's results go: one line on standard output per file,
// and the files themselves, raw, in the current directory.
//
// A file that cannot be created, written or closed is reported on standard
// error as "zelvorin: cannot write NAME: REASON"; standard output that
// cannot be written is reported once, by Finish. The run goes on either
// way, and Finish tells whether everything was written.
#ifndef ZELVORIN_TOOL_OUTPUT_H_
#define ZELVORIN_TOOL_OUTPUT_H_

#include <cstdio>

class Output {
 public:
  // Lines go to lines (standard output in the tool).
  explicit Output(std::FILE* lines) : lines_(lines) {}

  // printf to the lines stream.
  void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Creates (or truncates) the file name and writes length bytes of data.
  void File(const char* name, const unsigned char* data, int length);

  // Flushes the lines. True when every line and file was written.
  bool Finish();

 private:
  void ReportFailure(const char* name, int error);

  std::FILE* lines_;
  int linesError_ = 0;  // errno of the first failed line, if any
  bool linesFailed_ = false;
  bool filesFailed_ = false;
};

#endif  // ZELVORIN_TOOL_OUTPUT_H_
