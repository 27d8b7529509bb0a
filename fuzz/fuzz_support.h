// What both fuzz targets need: a check that aborts, so that libFuzzer keeps
// the input, and a per-process scratch directory: under
// $ZELVORIN_FUZZ_SCRATCH if set, else in memory where the machine has
// /dev/shm.
#ifndef ZELVORIN_FUZZ_FUZZ_SUPPORT_H_
#define ZELVORIN_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"

#define CHECK(condition)                                                          \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// The scratch directory, removed when the fuzzing process exits.
inline const std::string& ScratchDirectory() {
  static const testsupport::ScratchDir directory([] {
    const char* parent = getenv("ZELVORIN_FUZZ_SCRATCH");
    return std::string(parent != nullptr               ? parent
                       : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                       : "/tmp");
  }());
  return directory.path();
}

// Writes the bytes to a file in the scratch directory; returns its path.
inline std::string WriteScratchFile(const char* name, const unsigned char* data, size_t size) {
  std::string path = ScratchDirectory() + "/" + name;
  testsupport::WriteFile(path, data, size);
  return path;
}

#endif  // ZELVORIN_FUZZ_FUZZ_SUPPORT_H_
