// An OutputDirectory in memory, as ninja's tests have a virtual file
// system: the files a run writes, by name, each replaced whole, and a
// failure to give for a name, so that an extraction's rules are tested
// without a file or a process.
#ifndef ZELVORIN_TESTSUPPORT_MEMORY_DIRECTORY_H_
#define ZELVORIN_TESTSUPPORT_MEMORY_DIRECTORY_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/extractor.h"
#include "common/output.h"
#include "common/run_outputs.h"
#include "diskimage/disk_image.h"

namespace testsupport {

class MemoryDirectory : public OutputDirectory {
 public:
  explicit MemoryDirectory(std::string prefix = "") : prefix_(std::move(prefix)) {}

  // Stores the file, or fails with failures[name] (and keeps the old one).
  int Replace(const char* name, const unsigned char* data, int length) override;
  // Counts the calls: there are no temporaries in memory.
  void RemoveDeadTemporaries(bool (*)(const char*)) override { ++cleanups; }
  const char* Prefix() const override { return prefix_.c_str(); }

  std::map<std::string, std::vector<unsigned char>> files;
  std::vector<std::string> order;          // the names, as each was written
  std::map<std::string, int> failures;     // name -> the errno its Replace gives
  int cleanups = 0;

 private:
  std::string prefix_;
};

// What an extraction wrote, for comparing two containers of one disk: the
// line of each output, one a line ("ZD000 trk=..."), and the files.
struct Extraction {
  std::string lines;
  std::map<std::string, std::vector<unsigned char>> files;
};

// The lines a run prints for outputs (FormatOutputLine, one a line).
std::string OutputLines(const RunOutputs& outputs);

// Reads image index of image with extractor and writes its files into
// memory; false if a read failed with an error or a file was not written.
bool ExtractIntoMemory(Extractor& extractor, DiskImage& image, int index, Extraction* extraction);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_MEMORY_DIRECTORY_H_
