// A per-process scratch directory for the fuzz targets, in memory where the
// machine has /dev/shm.
#ifndef ZELVORIN_FUZZ_SCRATCH_FILE_H_
#define ZELVORIN_FUZZ_SCRATCH_FILE_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline const std::string& ScratchDirectory() {
  static const std::string path = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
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

#endif  // ZELVORIN_FUZZ_SCRATCH_FILE_H_
