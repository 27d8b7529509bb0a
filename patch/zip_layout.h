// Byte layout of a ZIP archive, as far as the writer and reader here use
// it, and the helpers that encode and decode its fields.
//
// An archive is its entries (each a local header, the name, an extra
// field and the data, perhaps followed by a data descriptor), then the
// central directory (one header per entry), then the end record; a comment
// of up to 65535 bytes may follow the end record and ends the file.
//
// Local file header, 30 bytes, then name and extra field:
//   0   u32  signature 0x04034B50     4   u16  version needed
//   6   u16  flags                    8   u16  method: 0 stored, 8 deflated
//   10  u16  DOS time                 12  u16  DOS date
//   14  u32  CRC32                    18  u32  compressed size
//   22  u32  uncompressed size        26  u16  name length
//   28  u16  extra field length
// Flags: bit 0 encrypted; bit 3 CRC and sizes are zero here and follow the
// data in a descriptor (CRC, compressed, uncompressed size; optionally
// after the signature 0x08074B50); bit 11 the name is UTF-8.
//
// Central directory header, 46 bytes, then name, extra field, comment:
//   0   u32  signature 0x02014B50     4   u16  version made by
//   6   u16  version needed           8   u16  flags
//   10  u16  method                   12  u16  DOS time
//   14  u16  DOS date                 16  u32  CRC32
//   20  u32  compressed size          24  u32  uncompressed size
//   28  u16  name length              30  u16  extra field length
//   32  u16  comment length           34  u16  disk of the entry's start
//   36  u16  internal attributes      38  u32  external attributes
//   42  u32  offset of the local header
//
// End of central directory record, 22 bytes, then the comment:
//   0   u32  signature 0x06054B50     4   u16  number of this disk
//   6   u16  disk of the directory    8   u16  entries on this disk
//   10  u16  entries in all           12  u32  size of the directory
//   16  u32  offset of the directory  20  u16  comment length
// ZIP64 marks a field it moves into its own records with all ones
// (0xFFFF, 0xFFFFFFFF) and puts a 20-byte locator, signature 0x07064B50,
// just before the end record.
//
// Every field is little-endian.
#ifndef ZELVORIN_PATCH_ZIP_LAYOUT_H_
#define ZELVORIN_PATCH_ZIP_LAYOUT_H_

#include <cstdint>

#include "common/little_endian.h"

namespace zip {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr int kLocalHeaderSize = 30;
constexpr int kLocalVersionOffset = 4;
constexpr int kLocalFlagsOffset = 6;
constexpr int kLocalMethodOffset = 8;
constexpr int kLocalTimeOffset = 10;
constexpr int kLocalDateOffset = 12;
constexpr int kLocalCrcOffset = 14;
constexpr int kLocalCompressedOffset = 18;
constexpr int kLocalSizeOffset = 22;
constexpr int kLocalNameLengthOffset = 26;
constexpr int kLocalExtraLengthOffset = 28;

constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr int kCentralHeaderSize = 46;
constexpr int kCentralMadeByOffset = 4;
constexpr int kCentralVersionOffset = 6;
constexpr int kCentralFlagsOffset = 8;
constexpr int kCentralMethodOffset = 10;
constexpr int kCentralTimeOffset = 12;
constexpr int kCentralDateOffset = 14;
constexpr int kCentralCrcOffset = 16;
constexpr int kCentralCompressedOffset = 20;
constexpr int kCentralSizeOffset = 24;
constexpr int kCentralNameLengthOffset = 28;
constexpr int kCentralExtraLengthOffset = 30;
constexpr int kCentralCommentLengthOffset = 32;
constexpr int kCentralDiskOffset = 34;
constexpr int kCentralInternalOffset = 36;
constexpr int kCentralExternalOffset = 38;
constexpr int kCentralLocalOffset = 42;

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr int kEndSize = 22;
constexpr int kEndDiskOffset = 4;
constexpr int kEndDirectoryDiskOffset = 6;
constexpr int kEndDiskEntriesOffset = 8;
constexpr int kEndEntriesOffset = 10;
constexpr int kEndDirectorySizeOffset = 12;
constexpr int kEndDirectoryOffset = 16;
constexpr int kEndCommentLengthOffset = 20;
constexpr int kMaxCommentLength = 0xFFFF;
// The end record lies in the last kEndSize + kMaxCommentLength bytes.
constexpr int kEndSearchBytes = kEndSize + kMaxCommentLength;  // 65,557

constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr int kZip64LocatorSize = 20;

constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr int kDescriptorSize = 12;  // without the signature

constexpr int kFlagEncrypted = 1 << 0;
constexpr int kFlagDescriptor = 1 << 3;
constexpr int kFlagUtf8 = 1 << 11;

constexpr int kMethodStored = 0;
constexpr int kMethodDeflated = 8;

// 2.0: deflate. The high byte of "made by" is the system, 0 for MS-DOS,
// whose attributes (none here) every unzip understands.
constexpr int kVersionDeflate = 20;
// 1980-01-01 00:00, the first moment a DOS date can say.
constexpr int kDosTime = 0;
constexpr int kDosDate = (0 << 9) | (1 << 5) | 1;  // years since 1980, month, day

using ::GetLe16;
using ::GetLe32;
using ::PutLe16;
using ::PutLe32;

}  // namespace zip

#endif  // ZELVORIN_PATCH_ZIP_LAYOUT_H_
