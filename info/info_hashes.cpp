#include "info/info_hashes.h"

#include <cstring>

#include "platform/digests.h"
#include "common/disk_geometry.h"
#include "common/range_digests.h"
#include "common/extraction.h"
#include "common/extraction_plan.h"
#include "common/standard_output.h"

namespace {

// Everything one PrintHashes uses. Begin sets every field, so a run on one
// container cannot see what the run on the one before left.
class HashRun {
 public:
  void Begin(DiskImage* image, const HashSink& sink) {
    image_ = image;
    sink_ = sink;
    std::memset(chunk_, 0, sizeof chunk_);
    std::memset(disk_, 0, sizeof disk_);  // as at the start of a zelvorin run
  }

  // The digests of the container's bytes from start on, at most length of
  // them (-1: to the end of the file), printed as what.
  HashOutcome HashContainer(HashedBytes what, int index, int64_t start, int64_t length) {
    if (!digests_.Start()) return HashOutcome::kDigestFailure;
    int64_t done =
        AddContainerRange(*image_, start, length, &digests_, chunk_, sizeof chunk_);
    return Tell(what, index, done);
  }

  // The digests of what zelvorin loads from image index.
  HashOutcome HashLoadedDisk(int index) {
    SelectForExtraction(*image_, index);
    SectorCount count;
    LoadDisk(*image_, disk_, &count);  // a failed read is Print's to refuse
    if (!digests_.Start()) return HashOutcome::kDigestFailure;
    digests_.Add(disk_, sizeof disk_);
    return Tell(HashedBytes::kLoadedDisk, index, kDiskBytes);
  }

 private:
  // Tells the sink the digests of the bytes added since Start; nothing
  // once a read has failed with an error, for a short read is then no
  // longer the end of the file.
  HashOutcome Tell(HashedBytes what, int index, int64_t bytes) {
    if (image_->GetReadError() != 0) return HashOutcome::kReadError;
    platform::DigestText text;
    if (!digests_.Finish(&text)) return HashOutcome::kDigestFailure;
    sink_.take(sink_.context, what, index, bytes, text);
    return HashOutcome::kDone;
  }

  DiskImage* image_ = nullptr;
  HashSink sink_ = {};
  platform::Digests digests_;
  unsigned char chunk_[64 * 1024];
  unsigned char disk_[kDiskBytes];
};

// 390 KB, so not on the stack; at namespace scope, so that no guard of a
// function's static pulls in the C++ runtime.
HashRun run;

// The text form: the heading before the first digest, then each.
struct HashPrinter {
  std::FILE* out;
  bool headed;  // "hashes:" is printed

  static void Take(void* context, HashedBytes what, int index, int64_t bytes,
                   const platform::DigestText& text) {
    HashPrinter& printer = *static_cast<HashPrinter*>(context);
    char named[64];
    if (what == HashedBytes::kContainer) {
      std::snprintf(named, sizeof named, "the container");
    } else if (what == HashedBytes::kImage) {
      std::snprintf(named, sizeof named, "image %d", index);
    } else {
      std::snprintf(named, sizeof named, "the disk zelvorin loads from image %d", index);
    }
    if (!printer.headed) PrintTo(printer.out, "hashes:\n");
    printer.headed = true;
    char block[512];
    TextWriter writer(block, sizeof block);
    AddDigestBlock(&writer, named, bytes, text);
    PrintTo(printer.out, "%s", block);
  }
};

}  // namespace

bool CanHash() {
  platform::Digests probe;
  return probe.Start();
}

HashOutcome PrintHashes(DiskImage& image, int index, std::FILE* out) {
  HashPrinter printer = {out, false};
  return MakeHashes(image, index, HashSink{HashPrinter::Take, &printer});
}

HashOutcome MakeHashes(DiskImage& image, int index, const HashSink& sink) {
  run.Begin(&image, sink);
  HashOutcome outcome = run.HashContainer(HashedBytes::kContainer, -1, 0, -1);
  for (int i = 0; i < image.GetImageCount() && outcome == HashOutcome::kDone; ++i) {
    if (!image.SelectImage(i)) continue;
    // A size field of 2^31 or more is taken as the unsigned value it is;
    // a raw image is its whole file.
    int64_t size = image.IsRaw() ? -1 : static_cast<uint32_t>(image.GetImageSize());
    outcome = run.HashContainer(HashedBytes::kImage, i, image.GetImageOffset(i), size);
  }
  if (outcome == HashOutcome::kDone && index < image.GetImageCount())
    outcome = run.HashLoadedDisk(index);
  // A read that failed where no digest was printed (the listing's, a
  // header's) still ends the report.
  return image.GetReadError() != 0 ? HashOutcome::kReadError : outcome;
}
