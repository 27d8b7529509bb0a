#include "common/shift_jis.h"

#include "shift_jis_table.inc"

namespace {

bool IsLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// The index of (lead, trail) in the table, or -1 for a trail byte that no
// code has: 188 trail bytes a lead, 0x40-0x7E then 0x80-0xFC.
int CodeIndex(unsigned char lead, unsigned char trail) {
  if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return -1;
  int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
  return row * 188 + (trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

// Appends code point as UTF-8 to out at *used; false if it does not fit
// with the NUL.
bool Append(unsigned code, char* out, int size, int* used) {
  char bytes[3];
  int n;
  if (code < 0x80) {
    bytes[0] = static_cast<char>(code);
    n = 1;
  } else if (code < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | code >> 6);
    bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
    n = 2;
  } else {
    bytes[0] = static_cast<char>(0xE0 | code >> 12);
    bytes[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
    n = 3;
  }
  if (*used + n >= size) return false;
  for (int i = 0; i < n; ++i) out[(*used)++] = bytes[i];
  return true;
}

}  // namespace

bool DecodeShiftJis(const unsigned char* bytes, int length, char* out, int size) {
  if (size <= 0) return false;
  int used = 0;
  bool valid = true;
  for (int i = 0; i < length && valid; ++i) {
    unsigned char byte = bytes[i];
    unsigned code = 0;
    if (byte >= 0x20 && byte <= 0x7E) {
      code = byte;
    } else if (byte >= 0xA1 && byte <= 0xDF) {
      code = 0xFF61 + (byte - 0xA1u);  // half-width katakana
    } else if (IsLead(byte) && i + 1 < length) {
      int index = CodeIndex(byte, bytes[i + 1]);
      if (index >= 0 && index < kDoubleByteCodes) code = kDoubleByteTable[index];
      ++i;
    }
    valid = code != 0 && Append(code, out, size, &used);
  }
  out[valid ? used : 0] = '\0';
  return valid;
}

bool ShiftJisHasDoubleBytes() { return kDoubleByteCodes > 0; }
