/*
 * Selects an image, reads its bytes and lists its outputs, in that order because each step works
 * on what the one before left, then copies the results out of the static buffers so that they
 * outlast the next call.
 */
#include "testsupport/extract_image.h"

#include <cstring>

#include "common/extraction.h"
#include "common/extraction_plan.h"
#include "common/run_outputs.h"

namespace testsupport {

namespace {

RunBytes bytes;
RunOutputs outputs;

}  // namespace

bool ExtractImage(DiskImage& image, int index, Extraction* extraction) {
  // Any byte this read does not fill is then zero, not left from an earlier image.
  std::memset(&bytes, 0, sizeof bytes);
  SelectForExtraction(image, index);
  SectorCount count;
  bool read = ReadRunBytes(image, &bytes, &count);
  ListRunOutputs(bytes.disk, &outputs);
  *extraction = Extraction{};
  for (int i = 0; i < outputs.count; ++i) {
    const RunOutput& output = outputs.items[i];
    char line[64];
    FormatOutputLine(output, line, sizeof line);
    extraction->lines += std::string(line) + "\n";
    const unsigned char* data = OutputData(bytes, output);
    extraction->files[output.name].assign(data, data + output.length);
  }
  return read;
}

}  // namespace testsupport
