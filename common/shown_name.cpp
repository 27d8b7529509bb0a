#include "common/shown_name.h"

#include <cstring>

int DecodeUtf8(const unsigned char* p, uint32_t* codePoint) {
  if (p[0] < 0x80) {
    *codePoint = p[0];
    return 1;
  }
  int length;
  uint32_t value;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    length = 2;
    value = p[0] & 0x1Fu;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    length = 3;
    value = p[0] & 0x0Fu;
    if (p[0] == 0xE0) low = 0xA0;   // no overlong form
    if (p[0] == 0xED) high = 0x9F;  // no surrogate
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    length = 4;
    value = p[0] & 0x07u;
    if (p[0] == 0xF0) low = 0x90;   // no overlong form
    if (p[0] == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;  // the NUL at the end stops here too
    value = value << 6 | (p[i] & 0x3Fu);
  }
  *codePoint = value;
  return length;
}

void AddShownName(TextWriter* out, const unsigned char* name, int length, int limit) {
  for (int i = 0; i < length;) {
    // The sequence is decoded from a copy that ends where the name does.
    unsigned char at[5] = {};
    for (int k = 0; k < 4 && i + k < length; ++k) at[k] = name[i + k];
    uint32_t c;
    int bytes = DecodeUtf8(at, &c);
    // A byte that starts no UTF-8 sequence goes as it is, one at a time,
    // until a sequence starts again.
    bool control = bytes > 0 && IsControlCharacter(c);
    if (bytes == 0) bytes = 1;
    if (i + bytes > limit) {
      out->Add("...");
      return;
    }
    for (int k = 0; k < bytes; ++k) {
      if (control) {
        out->Add("\\x%02X", name[i + k]);
      } else {
        out->Add("%c", name[i + k]);
      }
    }
    i += bytes;
  }
}

void AddShownName(TextWriter* out, const char* text) {
  int length = static_cast<int>(std::strlen(text));
  AddShownName(out, reinterpret_cast<const unsigned char*>(text), length, length);
}

ShownName::ShownName(const char* text) {
  TextWriter writer(text_, sizeof text_);
  AddShownName(&writer, text);
}

ShownName::ShownName(const unsigned char* name, int length, int limit) {
  TextWriter writer(text_, sizeof text_);
  AddShownName(&writer, name, length, limit);
}

ShownName::ShownName(const char* text, int limit)
    : ShownName(reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)),
                limit) {}
