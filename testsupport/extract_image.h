// What zelvorin extracts from one image, in memory: the lines it prints
// for its outputs and each output's bytes, for tests that compare two
// containers of one disk by what they give.
#ifndef ZELVORIN_TESTSUPPORT_EXTRACT_IMAGE_H_
#define ZELVORIN_TESTSUPPORT_EXTRACT_IMAGE_H_

#include <map>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"

namespace testsupport {

struct Extraction {
  std::string lines;  // "ZD000 trk=..." and the rest, one a line
  std::map<std::string, std::vector<unsigned char>> files;
};

// Selects image index of the open image and extracts it as zelvorin does
// into extraction; false if a read of the container failed with an error.
// Its buffers are static: one call at a time.
bool ExtractImage(DiskImage& image, int index, Extraction* extraction);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_EXTRACT_IMAGE_H_
