// Known answers: field decoders on known byte strings, and a container
// written out here byte by byte at literal offsets, so that a wrong layout
// constant fails here even where the builder and the reader would agree.
#include "diskimage/d88_layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>

#include "diskimage/disk_image.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"

namespace {

using testsupport::Bytes;

TEST(D88LayoutTest, DecodesLittleEndianFields) {
  struct Case16 {
    unsigned char bytes[2];
    int value;
  } cases16[] = {
      {{0x34, 0x12}, 0x1234}, {{0x01, 0x00}, 1}, {{0x00, 0x80}, 0x8000}, {{0xFF, 0xFF}, 65535}};
  for (const Case16& c : cases16) EXPECT_EQ(c.value, GetLe16(c.bytes)) << c.value;

  struct Case32 {
    unsigned char bytes[4];
    int32_t value;
  } cases32[] = {
      {{0x78, 0x56, 0x34, 0x12}, 0x12345678}, {{0x01, 0x00, 0x00, 0x00}, 1},
      {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},  {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},         {{0xB0, 0x02, 0x00, 0x00}, 0x2B0},
  };
  for (const Case32& c : cases32) EXPECT_EQ(c.value, GetSignedLe32(c.bytes)) << c.value;
}

// Sets bytes from offset on, growing the container as needed.
void Set(Bytes& bytes, size_t offset, std::initializer_list<unsigned char> values) {
  if (bytes.size() < offset + values.size()) bytes.resize(offset + values.size(), 0);
  std::memcpy(bytes.data() + offset, values.begin(), values.size());
}

unsigned char Low(int value) { return static_cast<unsigned char>(value); }
unsigned char High(int value) { return static_cast<unsigned char>(value >> 8); }

// Two images. The first, 0x3F7 bytes long, is named "HAND", has media type
// 0xA7 and two tracks:
//   index 5 at 0x2B0: (2,1,7,0) "abc", then (2,1,8,0) with 0x102 bytes of 'Z'
//   index 6 at 0x3D5: (3,0,1,0) "x" whose record count of 1 ends the track,
//                     then (3,0,9,0) "y", never reached
// The bytes no field is read from, 0x10-0x1A of the header (just before
// the media type) and 6-13 of every record header, hold 0xEE. The second image is a bare header
// named "TWO".
Bytes HandWrittenContainer() {
  Bytes bytes(0x2B0, 0);
  Set(bytes, 0x00, {'H', 'A', 'N', 'D', 0, 'Z'});
  Set(bytes, 0x10, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
  Set(bytes, 0x1B, {0xA7});
  Set(bytes, 0x1C, {0xF7, 0x03, 0x00, 0x00});
  Set(bytes, 0x20 + 4 * 5, {0xB0, 0x02, 0x00, 0x00});
  Set(bytes, 0x20 + 4 * 6, {0xD5, 0x03, 0x00, 0x00});

  auto record = [&](size_t at, std::initializer_list<unsigned char> id, int count, int length) {
    Set(bytes, at, id);
    Set(bytes, at + 4, {Low(count), High(count)});
    Set(bytes, at + 6, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    Set(bytes, at + 14, {Low(length), High(length)});
  };
  record(0x2B0, {2, 1, 7, 0}, 2, 3);
  Set(bytes, 0x2C0, {'a', 'b', 'c'});
  record(0x2C3, {2, 1, 8, 0}, 2, 0x102);
  bytes.resize(0x2D3 + 0x102, 'Z');
  record(0x3D5, {3, 0, 1, 0}, 1, 1);
  Set(bytes, 0x3E5, {'x'});
  record(0x3E6, {3, 0, 9, 0}, 2, 1);
  Set(bytes, 0x3F6, {'y'});

  Set(bytes, 0x3F7, {'T', 'W', 'O'});
  Set(bytes, 0x3F7 + 0x1C, {0xB0, 0x02, 0x00, 0x00});
  bytes.resize(0x3F7 + 0x2B0, 0);
  return bytes;
}

TEST(D88LayoutTest, ReadsAContainerWrittenByHand) {
  testsupport::ScratchDir dir;
  testsupport::WriteFile(dir / "hand.d88", HandWrittenContainer());
  DiskImage image;
  ASSERT_TRUE(image.Open((dir / "hand.d88").c_str()));
  EXPECT_EQ(2, image.GetImageCount());
  ASSERT_TRUE(image.SelectImage(0));
  EXPECT_STREQ("HAND", image.GetImageName());
  EXPECT_EQ(0xA7, image.GetMediaType());
  EXPECT_EQ(0x3F7, image.GetImageSize());

  unsigned char buffer[1024] = {};
  EXPECT_EQ(0, image.ReadSector(4, 2, 1, 7, 0, buffer, 1024));
  ASSERT_EQ(3, image.ReadSector(5, 2, 1, 7, 0, buffer, 1024));
  EXPECT_EQ(0, std::memcmp(buffer, "abc", 3));
  ASSERT_EQ(0x102, image.ReadSector(5, 2, 1, 8, 0, buffer, 1024));
  EXPECT_EQ('Z', buffer[0x101]);
  ASSERT_EQ(1, image.ReadSector(6, 3, 0, 1, 0, buffer, 1024));
  EXPECT_EQ('x', buffer[0]);
  EXPECT_EQ(0, image.ReadSector(6, 3, 0, 9, 0, buffer, 1024));

  unsigned char ids[64];
  ASSERT_EQ(8, image.ListSectorIds(5, ids, sizeof ids));
  const unsigned char wantIds[8] = {2, 1, 7, 0, 2, 1, 8, 0};
  EXPECT_EQ(0, std::memcmp(ids, wantIds, 8));

  ASSERT_TRUE(image.SelectImage(1));
  EXPECT_STREQ("TWO", image.GetImageName());
  EXPECT_EQ(0, image.GetMediaType());
  EXPECT_EQ(0x2B0, image.GetImageSize());
}

}  // namespace
