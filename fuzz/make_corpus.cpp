// make_corpus DIR: writes the fuzzers' seeds, built by the test builder:
// well-formed, multi-image, truncated and hostile containers. DIR/extract
// gets the containers as they are; DIR/reader gets the small ones, each
// followed by bytes for the reader fuzzer's operations, which it takes from
// an input's end.
#include <string>

#include "testsupport/d88_builder.h"

using namespace testsupport;

namespace {

Image SmallDisk(const std::string& name, int tracks) {
  Image image;
  image.name = name;
  for (int t = 0; t < tracks; ++t) {
    Track track;  // R 1-4 of 128 bytes (N 0)
    for (int r = 1; r <= 4; ++r)
      track.sectors.push_back(MakeSector(t / 2, t % 2, r, 0, 128, static_cast<unsigned char>(t)));
    image.tracks.push_back(track);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::string dir = argv[1];
  auto write = [&](const char* name, Bytes bytes) {
    WriteFile(dir + "/extract/" + name, bytes);
    if (bytes.size() > 65536) return;  // the reader's seeds stay small
    for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<unsigned char>(i * 7));
    WriteFile(dir + "/reader/" + name, bytes);
  };

  Image standard = StandardDisk("SEED");
  PutRecord(standard, 3 * 4096 + 4 * 256, 700);  // crossing into the next sector
  write("standard.d88", Build(standard));

  write("small.d88", Build(SmallDisk("SMALL", 3)));
  write("chain.d88", Build({SmallDisk("ONE", 1), SmallDisk("TWO", 2), SmallDisk("THREE", 1)}));

  Bytes truncated = Build(SmallDisk("CUT", 3));
  truncated.resize(truncated.size() - 40);
  write("truncated.d88", truncated);

  Image hostile = SmallDisk("HOSTILE", 2);
  hostile.tracks[0].sectors[1].recordCount = 0;
  hostile.tracks[1].sectors[0].recordCount = 1;
  hostile.tracks[1].sectors[2].dataLength = 0xFFFF;
  hostile.trackOffsets = {{2, -16}, {3, 0x7FFFFFFF}};
  write("hostile.d88", Build(hostile));

  Image zeroSize = SmallDisk("ZERO", 1);
  zeroSize.imageSize = 0;
  write("zero-size.d88", Build(zeroSize));
  return 0;
}
