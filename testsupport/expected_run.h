// What an extraction run gives for a builder disk, worked out from the
// builder's description rather than through the reader: an oracle for the
// extractor's tests and the program's.
#ifndef ZELVORIN_TESTSUPPORT_EXPECTED_RUN_H_
#define ZELVORIN_TESTSUPPORT_EXPECTED_RUN_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/d88_builder.h"

namespace testsupport {

using Files = std::map<std::string, std::string>;

// The lines a run prints after the records' (the fixed extracts', the
// short records').
extern const char kFixedLines[];

// The 327,680 bytes the tool loads: sectors 1-16 of each of the first 80
// tracks, each track's run stopping at its first missing sector.
std::string LoadedBytes(const Image& image);

// The data of the sectors (track index, R), one after another.
std::string SectorBytes(const Image& image, std::vector<std::pair<int, int>> sectors);

// The files the fixed extracts and short records of a well-formed disk
// hold.
Files FixedFiles(const Image& image);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_EXPECTED_RUN_H_
