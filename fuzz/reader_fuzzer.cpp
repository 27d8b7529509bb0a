// Drives every operation of DiskImage over a container made of the fuzz
// input, and checks the reader's own promises as it goes. The operations'
// arguments come from the input's last bytes; the rest is the container.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "diskimage/disk_image.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int kOperations = 24;

struct Operation {
  int kind;
  int trackIndex, c, h, r, n;
  int length;
  int record;  // >= 0: take the ID of this record of the track instead
};

void CheckImageDetails(const DiskImage& image) {
  CHECK(strnlen(image.GetImageName(), 17) <= 16);
  CHECK(image.GetMediaType() >= -1 && image.GetMediaType() <= 255);
}

void RunOperation(DiskImage& image, Operation op) {
  // IDs that exist in the container, so that reads and runs succeed often.
  if (op.record >= 0) {
    unsigned char ids[4 * 16];
    if (image.ListSectorIds(op.trackIndex, ids, sizeof ids) > 4 * op.record) {
      op.c = ids[4 * op.record];
      op.h = ids[4 * op.record + 1];
      op.r = ids[4 * op.record + 2];
      op.n = ids[4 * op.record + 3];
    }
  }
  // Buffers of exactly the size asked for, so that a write past it is caught.
  std::vector<unsigned char> buffer(static_cast<size_t>(op.length) + 1);
  unsigned char* out = buffer.data() + 1;  // +1: never a null pointer
  switch (op.kind) {
    case 0: {
      int got = image.ReadSector(op.trackIndex, op.c, op.h, op.r, op.n, out, op.length);
      CHECK(got >= 0 && got <= op.length);
      break;
    }
    case 1: {
      int got = image.ReadSectors(op.trackIndex, op.c, op.h, op.r, op.n, out, op.length);
      CHECK(got >= 0 && got <= op.length);
      break;
    }
    case 2: {
      int got = image.ListSectorIds(op.trackIndex, out, op.length);
      CHECK(got >= 0 && got <= op.length && got % 4 == 0);
      break;
    }
    default:
      image.SetSectorRange(op.r % 20, op.c % 20);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  Operation ops[kOperations];
  for (Operation& op : ops) {
    op.kind = provider.ConsumeIntegralInRange(0, 3);
    op.trackIndex = provider.ConsumeIntegralInRange(-2, 170);
    op.c = provider.ConsumeIntegralInRange(-1, 256);
    op.h = provider.ConsumeIntegralInRange(-1, 256);
    op.r = provider.ConsumeIntegralInRange(-1, 256);
    op.n = provider.ConsumeIntegralInRange(-1, 24);
    op.length = provider.ConsumeIntegralInRange(0, 5000);
    op.record = provider.ConsumeIntegralInRange(-1, 15);
  }
  std::vector<unsigned char> container = provider.ConsumeRemainingBytes<unsigned char>();
  std::string path = WriteScratchFile("reader.d88", container.data(), container.size());

  static DiskImage image;
  CHECK(image.Open(path.c_str()));  // a regular file always opens
  int count = image.GetImageCount();
  CHECK(count >= 0 && count <= 64);
  CheckImageDetails(image);

  for (int index = -1; index <= count; ++index) {
    bool selected = image.SelectImage(index);
    // Every image the chain walk counted has a whole header.
    CHECK(selected == (index >= 0 && index < count));
    CheckImageDetails(image);
    if (!selected) {
      CHECK(image.GetMediaType() == -1 && image.GetImageName()[0] == '\0');
      continue;
    }
    for (const Operation& op : ops) RunOperation(image, op);
  }

  CHECK(image.Open(nullptr));
  CHECK(image.GetImageCount() == 0 && image.GetMediaType() == -1);
  CheckImageDetails(image);
  for (const Operation& op : ops) {
    unsigned char sector[256];
    CHECK(image.ReadSector(op.trackIndex, op.c, op.h, op.r, op.n, sector, 256) == 0);
  }
  return 0;
}
