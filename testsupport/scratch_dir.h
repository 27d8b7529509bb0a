// A fresh directory for one test or one fuzzing process, removed with all
// it holds when the object goes.
#ifndef ZELVORIN_TESTSUPPORT_SCRATCH_DIR_H_
#define ZELVORIN_TESTSUPPORT_SCRATCH_DIR_H_

#include <map>
#include <string>
#include <vector>

namespace testsupport {

class ScratchDir {
 public:
  // Under $TMPDIR, or /tmp when it is unset or empty (the system's
  // temporary directory on Windows).
  ScratchDir();
  // Under parent.
  explicit ScratchDir(const std::string& parent);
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

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_SCRATCH_DIR_H_
