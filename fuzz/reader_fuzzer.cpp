// Drives every operation of DiskImage over a container made of the fuzz
// input, and checks the reader's own promises as it goes; then does the
// same with the input opened as a raw 2D image, and both again from the
// bytes in memory. The operations' arguments
// come from the input's last bytes; the rest is the container.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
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

// The container's bytes and the selected image's offset, for PlainRead.
const std::vector<unsigned char>* container = nullptr;
int64_t selectedOffset = 0;

int64_t Le(int64_t at, int width) {
  int64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | (*container)[at + i];
  return value;
}

// Where the chain walk finds image index, or -1.
int64_t ImageOffset(int index) {
  int64_t offset = 0;
  for (int count = 0; count < 64; ++count) {
    if (offset + 0x2B0 > static_cast<int64_t>(container->size())) return -1;
    if (count == index) return offset;
    offset += static_cast<int32_t>(Le(offset + 0x1C, 4));
    if (offset < 0 || offset > INT32_MAX) return -1;
  }
  return -1;
}

// A sector as a fresh walk from the track's first record finds it, read
// straight from the container's bytes: what ReadSector must give, however
// much it remembers of earlier walks.
int PlainRead(int trackIndex, int c, int h, int r, int n, unsigned char* out, int maxLength) {
  if (trackIndex < 0 || trackIndex >= 164) return 0;
  int64_t imageSize = static_cast<int32_t>(Le(selectedOffset + 0x1C, 4));
  int64_t entry = static_cast<int32_t>(Le(selectedOffset + 0x20 + 4 * trackIndex, 4));
  if (entry <= 0 || entry > imageSize) return 0;
  int64_t position = selectedOffset + entry;
  const int64_t fileSize = static_cast<int64_t>(container->size());
  for (int i = 0; i < 65535; ++i) {
    if (position + 16 > fileSize) return 0;
    int count = static_cast<int>(Le(position + 4, 2));
    int length = static_cast<int>(Le(position + 14, 2));
    if (count == 0) return 0;
    const unsigned char* id = container->data() + position;
    if (id[0] == c && id[1] == h && id[2] == r && id[3] == n) {
      int64_t take = length < maxLength ? length : maxLength;
      if (take > fileSize - position - 16) take = fileSize - position - 16;
      if (take <= 0) return 0;
      std::memcpy(out, id + 16, static_cast<size_t>(take));
      return static_cast<int>(take);
    }
    position += 16 + length;
    if (i == count - 1) return 0;
  }
  return 0;
}

// A sector of a raw image, read straight from its bytes.
int PlainRawRead(int trackIndex, int c, int h, int r, int n, unsigned char* out, int maxLength) {
  if (trackIndex < 0 || trackIndex >= 80 || c != trackIndex / 2 || h != trackIndex % 2 || n != 1 ||
      r < 1 || r > 16)
    return 0;
  const int64_t position = trackIndex * 4096 + (r - 1) * 256;
  const int64_t fileSize = static_cast<int64_t>(container->size());
  if (position >= fileSize) return 0;
  int64_t take = maxLength < 256 ? maxLength : 256;
  if (take > fileSize - position) take = fileSize - position;
  if (take <= 0) return 0;
  std::memcpy(out, container->data() + position, static_cast<size_t>(take));
  return static_cast<int>(take);
}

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
      std::vector<unsigned char> plain(buffer.size());
      CHECK(got == (image.IsRaw() ? PlainRawRead : PlainRead)(op.trackIndex, op.c, op.h, op.r, op.n,
                                                              plain.data(), op.length));
      CHECK(std::memcmp(out, plain.data(), static_cast<size_t>(got)) == 0);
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
      CHECK(!image.IsRaw() || got <= 64);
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
  std::vector<unsigned char> bytes = provider.ConsumeRemainingBytes<unsigned char>();
  std::string path = WriteScratchFile("reader.d88", bytes.data(), bytes.size());
  container = &bytes;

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
    selectedOffset = ImageOffset(index);
    CHECK(selectedOffset >= 0);
    for (const Operation& op : ops) RunOperation(image, op);
  }

  CHECK(image.Open(nullptr));
  CHECK(image.GetImageCount() == 0 && image.GetMediaType() == -1);
  CheckImageDetails(image);
  for (const Operation& op : ops) {
    unsigned char sector[256];
    CHECK(image.ReadSector(op.trackIndex, op.c, op.h, op.r, op.n, sector, 256) == 0);
  }

  // The same bytes as a raw image: always one image, always selectable.
  CHECK(image.OpenRaw(path.c_str()));
  CHECK(image.GetImageCount() == 1 && image.GetRawSize() == static_cast<int64_t>(bytes.size()));
  CHECK(!image.SelectImage(1) && !image.SelectImage(-1));
  CHECK(image.SelectImage(0));
  CHECK(image.GetMediaType() == 0 && image.GetImageName()[0] == '\0');
  for (const Operation& op : ops) RunOperation(image, op);
  CHECK(image.Open(nullptr));
  CHECK(!image.IsRaw() && image.GetImageCount() == 0);

  // The same bytes in memory, both ways: the same chain, the same reads.
  CHECK(image.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
  CHECK(image.GetImageCount() == count);
  for (int index = 0; index < count; ++index) {
    CHECK(image.SelectImage(index));
    selectedOffset = ImageOffset(index);
    for (const Operation& op : ops) RunOperation(image, op);
  }
  CHECK(image.OpenRawMemory(bytes.data(), static_cast<int64_t>(bytes.size())));
  CHECK(image.GetRawSize() == static_cast<int64_t>(bytes.size()) && image.SelectImage(0));
  for (const Operation& op : ops) RunOperation(image, op);
  CHECK(image.Open(nullptr));
  return 0;
}
