/*
 * Computes expected contents straight from an Image, without building or parsing a container.
 * LoadedBytes gives the whole 327,680-byte disk, zero where nothing is loaded; FixedFiles gives
 * the nine files named in kFixedLines, joined from sectors that SectorBytes looks up.
 */
#include "testsupport/expected_run.h"

namespace testsupport {

const char kFixedLines[] =
    "VOICE.BIN\nDRIVER1.BIN\nDRIVER2.BIN\nDRIVER3.BIN\n"
    "ZV000\nZV001\nZV002\nZV003\nZV004\n";

std::string LoadedBytes(const Image& image) {
  std::string disk(80 * 4096, '\0');
  for (int t = 0; t < 80 && t < static_cast<int>(image.tracks.size()); ++t) {
    for (int r = 1; r <= 16; ++r) {
      const Sector* found = nullptr;
      for (const Sector& s : image.tracks[t].sectors) {
        if (!found && s.c == t / 2 && s.h == t % 2 && s.r == r && s.n == 1) found = &s;
      }
      // Ends this track only: after a missing or short sector its later sectors stay zero, even if
      // present, while BuildRaw would still copy them.
      if (found == nullptr || found->data.size() < 256) break;
      disk.replace(t * 4096 + (r - 1) * 256, 256,
                   std::string(found->data.begin(), found->data.end()));
    }
  }
  return disk;
}

std::string SectorBytes(const Image& image, std::vector<std::pair<int, int>> sectors) {
  std::string bytes;
  for (auto [track, r] : sectors) {
    // At takes a non-const Image; the cast is only for reading.
    const Bytes& data = At(const_cast<Image&>(image), track, r).data;
    bytes.append(data.begin(), data.end());
  }
  return bytes;
}

Files FixedFiles(const Image& image) {
  Files files;
  files["VOICE.BIN"] = SectorBytes(image, {{76, 16}, {77, 1}, {77, 2}, {77, 3}});
  std::vector<std::pair<int, int>> driver1;
  for (int r = 4; r <= 15; ++r) driver1.push_back({76, r});
  files["DRIVER1.BIN"] = SectorBytes(image, driver1);
  files["DRIVER2.BIN"] = SectorBytes(image, {{77, 13}, {77, 14}, {77, 15}, {77, 16}});
  files["DRIVER3.BIN"] =
      SectorBytes(image, {{75, 1}, {75, 2}, {75, 3}, {75, 4}, {75, 5}, {75, 6}, {75, 7}});
  std::string shortSector = SectorBytes(image, {{77, 5}});
  // The slices match SampleDisk's 24-byte records: i = 4 takes bytes 96 to 119.
  for (int i = 0; i < 5; ++i) files["ZV00" + std::to_string(i)] = shortSector.substr(24 * i, 24);
  return files;
}

}  // namespace testsupport
