// Packs random edits of the files of any container: the input is the
// container, and its bytes seed which files change where. The pack either
// refuses, and nothing is written, or the container it writes extracts to
// the same records and exactly the edited files; its dry run (the plan
// laid over the container) agrees with the run.
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/extraction.h"
#include "common/file_replacement.h"
#include "fuzz/fuzz_support.h"
#include "common/file_source.h"
#include "pack/packer.h"
#include "testsupport/memory_directory.h"

namespace {

Packer packer;
using testsupport::Extraction;

Extraction Extract(DiskImage& image) {
  static Extractor extractor;
  Extraction extraction;
  CHECK(testsupport::ExtractIntoMemory(extractor, image, 0, &extraction));
  return extraction;
}

// A small generator seeded from the input, so that one input is one case.
struct Random {
  uint32_t state;
  uint32_t Next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = WriteScratchFile("pack.d88", data, size);
  static DiskImage image, written;
  CHECK(image.Open(path.c_str()));
  if (!SelectForExtraction(image, 0)) return 0;
  Extraction original = Extract(image);

  Random random{2166136261u};
  for (size_t i = 0; i < size; i += 61) random.state = (random.state ^ data[i]) * 16777619u;
  std::map<std::string, std::vector<unsigned char>> edited = original.files;
  std::vector<std::string> names;
  for (const auto& [name, file] : edited) names.push_back(name);
  for (int edits = 1 + static_cast<int>(random.Next(3)); edits > 0; --edits) {
    std::vector<unsigned char>& file =
        edited[names[random.Next(static_cast<uint32_t>(names.size()))]];
    const unsigned char kValues[] = {'e', 0x01, 0xFD, 0x00};
    for (int n = 1 + static_cast<int>(random.Next(4)); n > 0; --n)
      file[random.Next(static_cast<uint32_t>(file.size()))] =
          random.Next(5) == 4 ? static_cast<unsigned char>(random.Next(256))
                              : kValues[random.Next(4)];
  }
  std::vector<MemorySource::File> list;
  for (const auto& [name, file] : edited)
    list.push_back({name.c_str(), file.data(), static_cast<int>(file.size())});
  MemorySource source(list.data(), static_cast<int>(list.size()));

  packer.Reset();
  Packer::Status status = packer.Load(image, 0, "pack.d88");
  // A file that holds none of the run's sectors is no disk: refused, and
  // its extraction is zeros.
  if (status == Packer::kRefused) {
    CHECK(packer.Messages().Count() == 1 && original.lines.find("ZD") == std::string::npos);
    return 0;
  }
  CHECK(status == Packer::kOk);
  status = packer.Inventory(source);
  CHECK(status != Packer::kFailed);
  if (status == Packer::kOk) status = packer.Changes();
  if (status == Packer::kOk) status = packer.Plan();
  if (status != Packer::kOk) {
    CHECK(status == Packer::kRefused && packer.Messages().Count() > 0);
    return 0;
  }
  packer.Overlay(image, true);
  Packer::Status dry = packer.Verify(image, 0);
  packer.Overlay(image, false);

  static platform::Directory directory;
  static bool opened = platform::OpenDirectory(ScratchDirectory().c_str(), &directory);
  CHECK(opened);
  {
    FileReplacement out;
    CHECK(out.Begin(directory, "packed.d88"));
    CHECK(packer.WriteCopy(image, out, "packed.d88") == Packer::kOk);
    CHECK(out.FinishWriting());
    CHECK(written.Open(out.TemporaryPath()));
    Packer::Status checked = packer.Verify(written, 0);
    written.Open(nullptr);
    CHECK(checked == dry);
    if (checked != Packer::kOk) {
      CHECK(checked == Packer::kRefused);
      return 0;  // out goes with its temporary
    }
    CHECK(out.Commit());
  }
  std::string packed = ScratchDirectory() + "/packed.d88";
  CHECK(written.Open(packed.c_str()));
  Extraction again = Extract(written);
  written.Open(nullptr);
  CHECK(again.lines == original.lines);
  CHECK(again.files == edited);
  CHECK(testsupport::ReadFile(packed).size() == size);
  unlink(packed.c_str());
  return 0;
}
