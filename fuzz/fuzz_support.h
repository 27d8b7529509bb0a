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

#define CHECK(condition)                                                          \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

inline const std::string& ScratchDirectory() {
  static const std::string path = [] {
    const char* parent = getenv("ZELVORIN_FUZZ_SCRATCH");
    std::string pattern = parent != nullptr               ? parent
                          : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                          : "/tmp";
    pattern += "/zelvorin-fuzz-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) abort();
    return pattern;
  }();
  return path;
}

// Writes the bytes to a file in the scratch directory; returns its path.
inline std::string WriteScratchFile(const char* name, const unsigned char* data, size_t size) {
  std::string path = ScratchDirectory() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
    abort();
  return path;
}

#endif  // ZELVORIN_FUZZ_FUZZ_SUPPORT_H_
