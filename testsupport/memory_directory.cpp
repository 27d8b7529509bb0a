/*
 * Runs an extraction against a map in place of a disk folder, then hands over the files together
 * with the lines for its outputs.
 */
#include "testsupport/memory_directory.h"

namespace testsupport {

int MemoryDirectory::Replace(const char* name, const unsigned char* data, int length) {
  auto failure = failures.find(name);
  if (failure != failures.end()) return failure->second;
  files[name].assign(data, data + length);
  // A name replaced twice is listed twice, though files keeps only its last bytes.
  order.push_back(name);
  return 0;
}

std::string OutputLines(const RunOutputs& outputs) {
  std::string lines;
  for (int i = 0; i < outputs.count; ++i) {
    char line[64];
    FormatOutputLine(outputs.items[i], line, sizeof line);
    lines += std::string(line) + "\n";
  }
  return lines;
}

bool ExtractIntoMemory(Extractor& extractor, DiskImage& image, int index, Extraction* extraction) {
  MemoryDirectory directory;
  Output output(nullptr, directory);
  bool read = extractor.Read(image, index);
  // Write runs even after a failed Read, so the extraction is filled in either way.
  bool written = extractor.Write(output);
  extraction->lines = OutputLines(extractor.Outputs());
  extraction->files = std::move(directory.files);
  return read && written;
}

}  // namespace testsupport
