// Runs a program as a child process in a scratch directory and captures
// what it did, for tests of the tool as its users run it.
#ifndef ZELVORIN_TESTSUPPORT_PROCESS_H_
#define ZELVORIN_TESTSUPPORT_PROCESS_H_

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  int exitStatus = -1;  // -1: killed by a signal
  std::string out;      // standard output
  std::string err;      // standard error
};

// A fresh directory under $TMPDIR (or /tmp), removed with its contents when
// the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // The names and contents of the regular files in it, except those listed.
  std::map<std::string, std::string> Files(const std::vector<std::string>& except = {}) const;
  // The same for any directory.
  static std::map<std::string, std::string> Contents(const std::string& path,
                                                     const std::vector<std::string>& except = {});

 private:
  std::string path_;
};

// How the child's surroundings differ from the plain run.
struct RunOptions {
  std::string stdoutPath;       // standard output goes there, not captured
  std::string stdinPath;        // standard input from this file ("": /dev/null)
  bool stdinFromPipe = false;   // stdinData through a pipe instead
  std::string stdinData;
  bool stdoutToClosedPipe = false;  // a pipe whose reader has gone
  long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
};

// Runs the program at path with args in directory dir, with no standard
// input. Standard output goes to stdoutPath when it is given.
RunResult Run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& stdoutPath = "");
RunResult Run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const RunOptions& options);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_PROCESS_H_
