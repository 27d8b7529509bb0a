// Runs the whole extraction (load, record scan, fixed extracts) over the
// fuzz input as a container in memory, writing its files into a memory
// directory. Checks that every record reported is shorter than 16,384 bytes
// and that its file holds exactly those bytes of the loaded disk, and that
// every fixed file has its full length.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diskimage/disk_image.h"
#include "fuzz/fuzz_support.h"
#include "common/disk_geometry.h"
#include "common/extraction.h"
#include "common/extraction_plan.h"
#include "common/extractor.h"
#include "common/output.h"
#include "testsupport/memory_directory.h"

namespace {

Extractor extractor;
unsigned char loaded[kDiskBytes];
testsupport::MemoryDirectory directory;

// Writes the extractor's files into directory; returns the lines printed.
std::string WriteCapturingLines() {
  char* text = nullptr;
  size_t length = 0;
  std::FILE* lines = open_memstream(&text, &length);
  CHECK(lines != nullptr);
  directory.files.clear();
  Output output(lines, directory);
  CHECK(extractor.Write(output));
  std::fclose(lines);
  std::string captured(text, length);
  std::free(text);
  return captured;
}

void CheckRecords(const std::string& lines) {
  size_t start = 0;
  int expectedNumber = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    CHECK(end != std::string::npos);
    std::string line = lines.substr(start, end - start);
    start = end + 1;
    char name[16];
    int track, sector, size;
    CHECK(std::sscanf(line.c_str(), "%15s trk=%d sec=%d size=%d", name, &track, &sector, &size) ==
          4);
    char want[16];
    std::snprintf(want, sizeof want, "ZD%03d", expectedNumber++);
    CHECK(std::strcmp(name, want) == 0);
    CHECK(track >= 1 && track <= kDiskTracks && sector >= 1 && sector <= kSectorsPerTrack);
    CHECK(size >= 6 && size < 16384);
    int offset = ((track - 1) * kSectorsPerTrack + sector - 1) * kSectorBytes;
    CHECK(offset + size <= kDiskBytes);
    CHECK(loaded[offset] == 0x01 && loaded[offset + size - 1] == 0xFD);
    std::string file = testsupport::Text(directory.files[name]);
    CHECK(file.size() == static_cast<size_t>(size));
    CHECK(std::memcmp(file.data(), loaded + offset, size) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DiskImage image;
  CHECK(image.OpenMemory(data, static_cast<int64_t>(size)));
  CHECK(extractor.Read(image, 0));
  const SectorCount& count = extractor.Sectors();
  CHECK(count.asked == kDiskSlots + 4 + 12 + 4 + 7 + 1 && count.read >= 0 &&
        count.read <= count.asked && count.readErrors <= count.read);
  std::memcpy(loaded, extractor.Bytes().disk, sizeof loaded);
  std::string lines = WriteCapturingLines();
  const std::string fixedLines =
      "VOICE.BIN\nDRIVER1.BIN\nDRIVER2.BIN\nDRIVER3.BIN\nZV000\nZV001\nZV002\nZV003\nZV004\n";
  CHECK(lines.size() >= fixedLines.size() &&
        lines.compare(lines.size() - fixedLines.size(), fixedLines.size(), fixedLines) == 0);
  CheckRecords(lines.substr(0, lines.size() - fixedLines.size()));
  for (const SectorRun& run : kFixedExtracts)
    CHECK(directory.files[run.name].size() == static_cast<size_t>(run.bytes));
  CHECK(directory.files["ZV004"].size() == static_cast<size_t>(kShortRecordBytes));
  image.Open(nullptr);
  return 0;
}
