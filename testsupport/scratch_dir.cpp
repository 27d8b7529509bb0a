#include "testsupport/scratch_dir.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "testsupport/files.h"

namespace testsupport {

namespace {

std::string DefaultParent() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp ? tmp : "/tmp";
}

// Removes a tree even where a test took away the permissions in it.
void RemoveTree(const std::string& path) {
  chmod(path.c_str(), 0700);
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat info;
      if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

ScratchDir::ScratchDir() : ScratchDir(DefaultParent()) {}

ScratchDir::ScratchDir(const std::string& parent) {
  std::string pattern = parent + "/zelvorin-XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::map<std::string, std::string> ScratchDir::Files(const std::vector<std::string>& except) const {
  return Contents(path_, except);
}

std::map<std::string, std::string> ScratchDir::Contents(const std::string& directory,
                                                        const std::vector<std::string>& except) {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (std::find(except.begin(), except.end(), name) != except.end()) continue;
    struct stat info;
    std::string path = directory + "/" + name;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      files[name] = Text(ReadFile(path));
  }
  closedir(dir);
  return files;
}

}  // namespace testsupport
