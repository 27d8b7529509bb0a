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

 private:
  std::string path_;
};

// Runs the program at path with args in directory dir, with no standard
// input. Standard output goes to stdoutPath when it is given.
RunResult Run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& stdoutPath = "");

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_PROCESS_H_
