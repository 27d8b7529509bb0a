/*
 * Builds the image in one forward pass: length is both the bytes written so far and the offset
 * where the next record goes, so the track table entries and the final image size are taken from
 * it.
 */
#include "convert/standard_image.h"

#include <cstring>

using namespace d88;

int WriteStandardImage(const unsigned char* raw, int rawLength, const char* name,
                       unsigned char* out) {
  std::memset(out, 0, kImageHeaderSize);
  for (int i = 0; i < kNameLength && name[i] != '\0'; ++i) out[kNameOffset + i] = name[i];
  out[kWriteProtectOffset] = 0x00;
  out[kMediaTypeOffset] = kMedia2D;
  int length = kImageHeaderSize;
  for (int t = 0; t < kDiskTracks; ++t) {
    int trackStart = t * kTrackBytes;
    if (trackStart >= rawLength) break;  // this track and the rest: absent
    int held = rawLength - trackStart < kTrackBytes ? rawLength - trackStart : kTrackBytes;
    // Rounds up, so that a partial last sector gets a record: 300 bytes held make 2 records, of
    // 256 and 44 data bytes.
    int records = (held + kSectorBytes - 1) / kSectorBytes;
    PutLe32(out + kTrackTableOffset + t * kTrackEntrySize, length);
    for (int i = 0; i < records; ++i) {
      int dataLength =
          held - i * kSectorBytes < kSectorBytes ? held - i * kSectorBytes : kSectorBytes;
      unsigned char* header = out + length;
      std::memset(header, 0, kSectorHeaderSize);
      header[kCylinderOffset] = static_cast<unsigned char>(t / 2);
      header[kHeadOffset] = static_cast<unsigned char>(t % 2);
      header[kSectorOffset] = static_cast<unsigned char>(kFirstSector + i);
      header[kSizeCodeOffset] = kSizeCode;
      PutLe16(header + kRecordCountOffset, records);
      PutLe16(header + kDataLengthOffset, dataLength);
      std::memcpy(header + kSectorHeaderSize, raw + trackStart + i * kSectorBytes, dataLength);
      length += kSectorHeaderSize + dataLength;
    }
  }
  // Known only after the last record: 688 + 1,280 * 272 = 348,848 for a full disk, 688 when
  // rawLength is 0.
  PutLe32(out + kImageSizeOffset, length);
  return length;
}
