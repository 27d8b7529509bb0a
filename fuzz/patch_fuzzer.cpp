// Makes a patch of random edits of the files of any container (the input;
// its bytes seed the edits), reads it back, and applies it to a second
// dump of the disk: the same container with other header bytes. The patch
// is refused, or the second dump, patched through the pack, extracts to
// exactly the edited files.
#include <cstring>
#include <string>
#include <vector>

#include "common/extraction.h"
#include "fuzz/fuzz_support.h"
#include "common/file_source.h"
#include "pack/packer.h"
#include "patch/bps.h"
#include "patch/patch_archive.h"
#include "platform/digests.h"

namespace {

Packer packer;
PatchArchive archive;
Patch made, readBack;
unsigned char bpsPool[4 * 1024 * 1024];
unsigned char zip[8 * 1024 * 1024];
unsigned char readPool[kPatchPoolBytes];
unsigned char targets[kMaxRunOutputs][16384];
MemorySource::File files[kMaxRunOutputs];
std::vector<unsigned char> edited[kMaxRunOutputs];

void Sha256(const unsigned char* data, int length, unsigned char* hash) {
  CHECK(platform::Sha256(data, static_cast<size_t>(length), hash));
}

Packer::Status PackAndVerify(DiskImage& image, FileSource& source) {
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DiskImage image, second;
  std::string path = WriteScratchFile("patch.d88", data, size);
  CHECK(image.Open(path.c_str()));
  if (!SelectForExtraction(image, 0)) return 0;
  packer.Reset();
  CHECK(packer.Load(image, 0, "patch.d88") == Packer::kOk);

  uint32_t state = 2166136261u;
  for (size_t i = 0; i < size; i += 53) state = (state ^ data[i]) * 16777619u;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  const int count = packer.OutputCount();
  for (int i = 0; i < count; ++i) {
    edited[i].assign(packer.Original(i), packer.Original(i) + packer.Output(i).length);
  }
  for (int edits = 1 + static_cast<int>(next(3)); edits > 0; --edits) {
    std::vector<unsigned char>& file = edited[next(static_cast<uint32_t>(count))];
    const unsigned char kValues[] = {'e', 0x01, 0xFD, 0x00};
    file[next(static_cast<uint32_t>(file.size()))] = kValues[next(4)];
  }
  for (int i = 0; i < count; ++i)
    files[i] = {packer.Output(i).name, edited[i].data(), static_cast<int>(edited[i].size())};
  MemorySource source(files, count);
  if (PackAndVerify(image, source) != Packer::kOk || packer.ChangedFiles() == 0) return 0;

  // The patch, written and read back.
  made.count = 0;
  int used = 0;
  for (int i = 0; i < count; ++i) {
    if (!packer.Changed(i)) continue;
    PatchFile& file = made.files[made.count++];
    std::snprintf(file.name, sizeof file.name, "%.*s", kMaxOutputNameBytes, packer.Output(i).name);
    const int length = packer.Output(i).length;
    bps::Result result = bps::Create(packer.Original(i), length, edited[i].data(), length,
                                     bpsPool + used, bps::CreateBound(length));
    CHECK(result.status == bps::Status::kOk);
    file.bps = bpsPool + used;
    file.bpsLength = result.length;
    used += result.length;
    Sha256(packer.Original(i), length, file.sourceSha256);
    Sha256(edited[i].data(), length, file.targetSha256);
  }
  made.readme = "fuzz";
  made.readmeLength = 4;
  BufferSink sink(zip, sizeof zip);
  CHECK(archive.Write(made, &sink) == PatchArchive::Status::kOk);
  CHECK(archive.ReadZip(zip, static_cast<int64_t>(sink.length()), &readBack, readPool,
                        sizeof readPool) == PatchArchive::Status::kOk);
  CHECK(readBack.count == made.count);

  // A second dump: other name, write-protect and media bytes.
  std::vector<unsigned char> other(data, data + size);
  for (size_t i = 0; i < 16 && i < other.size(); ++i) other[i] ^= 0x20;
  if (other.size() > 0x1B) other[0x1A] ^= 0x10, other[0x1B] ^= 0x30;
  std::string otherPath = WriteScratchFile("second.d88", other.data(), other.size());
  CHECK(second.Open(otherPath.c_str()));
  if (!SelectForExtraction(second, 0)) return 0;
  packer.Reset();
  CHECK(packer.Load(second, 0, "second.d88") == Packer::kOk);
  const int secondCount = packer.OutputCount();
  for (int i = 0; i < secondCount; ++i)
    files[i] = {packer.Output(i).name, packer.Original(i), packer.Output(i).length};
  for (int p = 0; p < readBack.count; ++p) {
    const PatchFile& file = readBack.files[p];
    const int i = packer.FindOutput(file.name);
    if (i < 0) return 0;  // refused: the disk has no such file
    const int length = packer.Output(i).length;
    unsigned char hash[kSha256Bytes];
    Sha256(packer.Original(i), length, hash);
    if (std::memcmp(hash, file.sourceSha256, kSha256Bytes) != 0) return 0;  // refused
    bps::Result applied = bps::Apply(file.bps, file.bpsLength, packer.Original(i), length,
                                     targets[i], length);
    CHECK(applied.status == bps::Status::kOk && applied.length == length);
    Sha256(targets[i], length, hash);
    CHECK(std::memcmp(hash, file.targetSha256, kSha256Bytes) == 0);
    files[i].bytes = targets[i];
  }
  MemorySource patched(files, secondCount);
  // Applied exactly (Verify compares every file with what it is given) or
  // refused by the pack's rules.
  Packer::Status status = PackAndVerify(second, patched);
  CHECK(status == Packer::kOk || status == Packer::kRefused);
  return 0;
}
