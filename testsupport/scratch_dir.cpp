/*
 * Ties a temporary directory's life to an object: construction makes it, destruction removes the
 * whole tree. Files and Contents share one listing, which reads a single level into a map from
 * name to content.
 */
#include "testsupport/scratch_dir.h"

#include <algorithm>

#include "testsupport/files.h"
#include "testsupport/system.h"

namespace testsupport {

ScratchDir::ScratchDir() : ScratchDir(TemporaryParent()) {}

ScratchDir::ScratchDir(const std::string& parent) : path_(MakeTemporaryDirectory(parent)) {}

ScratchDir::~ScratchDir() { RemoveTree(path_); }

std::map<std::string, std::string> ScratchDir::Files(const std::vector<std::string>& except) const {
  return Contents(path_, except);
}

std::map<std::string, std::string> ScratchDir::Contents(const std::string& directory,
                                                        const std::vector<std::string>& except) {
  std::map<std::string, std::string> files;
  for (const DirectoryEntry& entry : ListDirectory(directory)) {
    // Tested before ReadFile, since opening a FIFO that has no writer would block.
    if (!entry.regular) continue;
    if (std::find(except.begin(), except.end(), entry.name) != except.end()) continue;
    files[entry.name] = Text(ReadFile(directory + "/" + entry.name));
  }
  return files;
}

}  // namespace testsupport
