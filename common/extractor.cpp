/*
 * Loads a disk image into member buffers, from which the files are later written.
 */
#include "common/extractor.h"

#include <cstring>

#include "common/extraction_plan.h"

bool Extractor::Read(DiskImage& image, int index) {
  std::memset(&bytes_, 0, sizeof bytes_);
  sectors_ = SectorCount{};
  selected_ = SelectForExtraction(image, index);
  bool read = ReadRunBytes(image, &bytes_, &sectors_);
  // Lists from the loaded disk, so it follows the reads, even failed ones.
  ListRunOutputs(bytes_.disk, &outputs_);
  return read;
}

bool Extractor::Write(Output& output) const {
  output.RemoveDeadTemporaries(IsOutputName);
  WriteRunOutputs(bytes_, outputs_, output);
  return output.Finish();
}
