// What the D88 sector header's bytes 6-8 say about a sector that was read.
#ifndef ZELVORIN_DISKIMAGE_SECTOR_FLAGS_H_
#define ZELVORIN_DISKIMAGE_SECTOR_FLAGS_H_

constexpr int kSingleDensity = 0x40;
constexpr int kDeletedMark = 0x10;
constexpr int kStatusDeletedData = 0x10;

// A status that records a read error when the disk was imaged: any but
// 0x00 (normal) and 0x10 (deleted data). The sector's bytes are suspect.
inline bool IsReadError(int status) { return status != 0x00 && status != kStatusDeletedData; }

// What a status means: "data CRC error", ...; nullptr for one without a
// name.
inline const char* StatusMeaning(int status) {
  switch (status) {
    case 0x00: return "normal";
    case 0x10: return "deleted data";
    case 0xA0: return "ID CRC error";
    case 0xB0: return "data CRC error";
    case 0xE0: return "address mark missing";
    case 0xF0: return "data mark missing";
    default: return nullptr;
  }
}

#endif  // ZELVORIN_DISKIMAGE_SECTOR_FLAGS_H_
