/*
 * Splits a path without allocating: the returned name points into out, which must outlive it.
 */
#include "common/output_directory.h"

#include <cstdio>

const char* OpenOutputDirectory(const char* out, platform::Directory* directory) {
  const char* name = platform::BaseName(out);
  if (name == out) {
    platform::UseCurrentDirectory(directory);
    return name;
  }
  char parent[platform::kMaxPath];
  // For "a/b.d88" the precision is 2, giving "a/".
  std::snprintf(parent, sizeof parent, "%.*s", static_cast<int>(name - out), out);
  return platform::OpenDirectory(parent, directory) ? name : nullptr;
}
