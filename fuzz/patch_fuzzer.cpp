// Makes a patch, through the patch library, of random edits of the files
// of any container (the input, now and then the worst case; the input's
// bytes seed the edits): a few bytes, a stretch of the loaded disk, or all
// of it, in every record that holds it.
// Create passes wherever the pack of the same files passes (it has then
// applied the patch to its own source itself), and the patch read back
// applies to a second dump of the disk, the same container with other
// header bytes: refused, or the patched dump extracts to exactly the
// edited files.
#include <cstring>
#include <string>
#include <vector>

#include "common/extraction.h"
#include "fuzz/fuzz_support.h"
#include "common/file_source.h"
#include "pack/packer.h"
#include "patch/patcher.h"
#include "testsupport/d88_builder.h"

namespace {

Patcher patcher;
Packer packer;
MemorySource::File files[kMaxRunOutputs];
// MemorySource is given pointers into these vectors, so they must not be resized once files is
// filled.
std::vector<unsigned char> edited[kMaxRunOutputs];

// A byte changed, but never into or out of the marks that start and end
// a record, so that most edits of a stretch can go back.
unsigned char Changed(unsigned char byte) {
  if (byte == 0x01 || byte == 0xFD) return byte;
  unsigned char next = static_cast<unsigned char>(byte + 1);
  return next == 0x01 || next == 0xFD ? static_cast<unsigned char>(byte + 2) : next;
}

// The pack's verdict on the edited files, all of them given.
Packer::Status Pack(DiskImage& image, FileSource& source) {
  packer.Reset();
  CHECK(packer.Load(image, 0, "patch.d88") == Packer::kOk);
  Packer::Status status = packer.Inventory(source);
  if (status == Packer::kOk) status = packer.Changes();
  if (status == Packer::kOk) status = packer.Plan();
  if (status != Packer::kOk) return status;
  packer.Overlay(image, true);
  status = packer.Verify(image, 0);
  packer.Overlay(image, false);
  return status;
}

}  // namespace

// Every slot of the disk starts a record of 13-16 KiB, as make_d88 worst:
// the most a patch can hold, 1,137 files.
const std::vector<unsigned char>& WorstCase() {
  static const std::vector<unsigned char> worst = [] {
    testsupport::Image image = testsupport::StandardDisk("WORST CASE");
    for (int t = 0; t < 80; ++t) {
      for (int r = 1; r <= 16; ++r) {
        testsupport::Bytes& sector = testsupport::At(image, t, r).data;
        sector[0] = 0x01;
        if ((t * 16 + r - 1) % 13 == 12) sector[128] = 0xFD;
      }
    }
    return testsupport::Build(image);
  }();
  return worst;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
  static DiskImage image, second;
  uint32_t state = 2166136261u;
  for (size_t i = 0; i < inputSize; i += 53) state = (state ^ input[i]) * 16777619u;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  // Now and then the worst case instead of the input, whose bytes then
  // only seed the edits.
  const bool worst = next(64) == 0;
  const uint8_t* data = worst ? WorstCase().data() : input;
  const size_t size = worst ? WorstCase().size() : inputSize;
  std::string path = WriteScratchFile("patch.d88", data, size);
  CHECK(image.Open(path.c_str()));
  if (!SelectForExtraction(image, 0)) return 0;
  packer.Reset();
  const Packer::Status loaded = packer.Load(image, 0, "patch.d88");
  if (loaded == Packer::kRefused) return 0;  // no disk: nothing to patch
  CHECK(loaded == Packer::kOk);
  const int count = packer.OutputCount();
  for (int i = 0; i < count; ++i)
    edited[i].assign(packer.Original(i), packer.Original(i) + packer.Output(i).length);
  const uint32_t mode = worst ? 12 + next(4) : next(16);
  if (mode < 12) {
    for (int edits = 1 + static_cast<int>(next(3)); edits > 0; --edits) {
      std::vector<unsigned char>& file = edited[next(static_cast<uint32_t>(count))];
      const unsigned char kValues[] = {'e', 0x01, 0xFD, 0x00};
      file[next(static_cast<uint32_t>(file.size()))] = kValues[next(4)];
    }
  } else {
    // A stretch of the loaded disk, or all of it (mode 15), edited alike
    // in every record that holds a byte of it.
    int from = 0, to = kDiskBytes;
    if (mode < 15) {
      from = static_cast<int>(next(kDiskBytes));
      to = from + 1 + static_cast<int>(next(static_cast<uint32_t>(kDiskBytes - from)));
    }
    for (int i = 0; i < count; ++i) {
      const RunOutput& output = packer.Output(i);
      if (output.kind != OutputKind::kRecord) continue;
      const int start = output.index * kSectorBytes;
      for (int k = 0; k < output.length; ++k) {
        if (start + k >= from && start + k < to) edited[i][k] = Changed(edited[i][k]);
      }
    }
  }
  for (int i = 0; i < count; ++i)
    files[i] = {packer.Output(i).name, edited[i].data(), static_cast<int>(edited[i].size())};
  MemorySource source(files, count);
  const Packer::Status packed = Pack(image, source);
  const bool changed = packed == Packer::kOk && packer.ChangedFiles() > 0;

  Patcher::Status made = patcher.Create(image, 0, "patch.d88", source);
  CHECK(made == Patcher::kOk || made == Patcher::kRefused);
  // What the pack takes, a patch takes: the patch of every edit it accepts.
  CHECK((made == Patcher::kOk) == changed);
  if (made != Patcher::kOk) return 0;

  // A second dump: other name, write-protect and media bytes.
  std::vector<unsigned char> other(data, data + size);
  for (size_t i = 0; i < 16 && i < other.size(); ++i) other[i] ^= 0x20;
  if (other.size() > 0x1B) other[0x1A] ^= 0x10, other[0x1B] ^= 0x30;
  std::string otherPath = WriteScratchFile("second.d88", other.data(), other.size());
  CHECK(second.Open(otherPath.c_str()));
  if (!SelectForExtraction(second, 0)) return 0;
  CHECK(patcher.ReadZip(patcher.Archive(), patcher.ArchiveLength(), "patch.zip") == Patcher::kOk);
  const Patcher::Status applied = patcher.Apply(second, 0, "second.d88");
  CHECK(applied == Patcher::kOk || applied == Patcher::kRefused);
  if (applied != Patcher::kOk) return 0;
  // Applied exactly (Verify compares every file with the patched one, and
  // each patched file has the SHA-256 of its edit) or refused by the
  // pack's rules.
  Packer& pack = patcher.Pack();
  pack.Overlay(second, true);
  Packer::Status status = pack.Verify(second, 0);
  pack.Overlay(second, false);
  CHECK(status == Packer::kOk || status == Packer::kRefused);
  return 0;
}
