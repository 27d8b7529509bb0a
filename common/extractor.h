// One extraction run on an open container, as zelvorin makes it: Read
// selects the image and reads everything the run writes (every read
// before the first write, into buffers of zeros, as at the start of a
// run), then Write writes every file, each announced by its line. Between
// the two a caller may judge the reads (--strict) and open the directory.
// The extractor prints only what Output prints (the lines, and the
// failures to write them); the caller reports the rest. Its buffers are
// the object's, about 380 KB: a program keeps one at namespace scope.
#ifndef ZELVORIN_COMMON_EXTRACTOR_H_
#define ZELVORIN_COMMON_EXTRACTOR_H_

#include "common/extraction.h"
#include "common/output.h"
#include "common/run_outputs.h"
#include "diskimage/disk_image.h"

class Extractor {
 public:
  // Selects image index of image (SelectForExtraction) and reads the run's
  // bytes (ReadRunBytes) from zeros, forgetting every earlier Read; false
  // if a read of the container failed with an error (image.GetReadError()
  // tells which). A failed selection is no error: every read then fails,
  // and the files are written from the zeroed buffer.
  bool Read(DiskImage& image, int index);

  // What the last Read found: whether the image was selected, the sectors
  // its reads asked for and got, and the run's outputs.
  bool Selected() const { return selected_; }
  const SectorCount& Sectors() const { return sectors_; }
  const RunOutputs& Outputs() const { return outputs_; }
  const RunBytes& Bytes() const { return bytes_; }

  // Whether the image was selected and every sector the run reads was
  // read whole and clean: what --strict asks before anything is written.
  bool ReadWholeAndClean() const {
    return selected_ && sectors_.read == sectors_.asked && sectors_.readErrors == 0;
  }

  // Removes the temporaries of the run's names that ended runs left in
  // output's directory, writes every output (WriteRunOutputs) and
  // finishes output: true when every line and file was written.
  bool Write(Output& output) const;

 private:
  RunBytes bytes_;
  RunOutputs outputs_;
  SectorCount sectors_;
  bool selected_ = false;
};

#endif  // ZELVORIN_COMMON_EXTRACTOR_H_
