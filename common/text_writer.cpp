#include "common/text_writer.h"

#include <cstdarg>
#include <cstdio>

void TextWriter::Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AddV(format, args);
  va_end(args);
}

void TextWriter::AddV(const char* format, va_list args) {
  if (full_) return;
  if (used_ >= size_ - 1) {
    Cut();  // what is asked for now does not fit: a character begun is cut off
    return;
  }
  int n = std::vsnprintf(text_ + used_, static_cast<size_t>(size_ - used_), format, args);
  if (n <= 0) return;
  if (used_ + n <= size_ - 1) {
    used_ += n;
  } else {
    used_ = size_ - 1;
    Cut();
  }
}

void TextWriter::Cut() {
  full_ = true;
  // The lead byte of the last character is at most 3 continuation bytes
  // back; a sequence with fewer continuation bytes than its lead asks for
  // was cut. Bytes that are no UTF-8 (a Shift_JIS name) stay as they are.
  int lead = used_;
  while (lead > 0 && used_ - lead < 3 &&
         (static_cast<unsigned char>(text_[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead == 0) return;
  const unsigned char first = static_cast<unsigned char>(text_[lead - 1]);
  const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  if (used_ - (lead - 1) < length) {
    used_ = lead - 1;
    text_[used_] = '\0';
  }
}

void TextWriter::AddShown(const char* text, bool asciiOnly) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
    if (*p < 0x20 || *p == 0x7F || (asciiOnly && (*p > 0x7E || *p == '\\'))) {
      Add("\\x%02X", *p);
    } else {
      Add("%c", *p);
    }
  }
}
