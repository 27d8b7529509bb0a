/*
 * Formats each piece at used_, the end of the text so far, then moves used_ on.
 */
#include "common/text_writer.h"

#include <cstdarg>
#include <cstdio>

void TextWriter::Add(const char* format, ...) {
  if (used_ >= size_ - 1) return;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text_ + used_, static_cast<size_t>(size_ - used_), format, args);
  va_end(args);
  // vsnprintf returns the untruncated length: 10 characters into an empty buffer of 8 must leave
  // used_ at 7.
  if (n > 0) used_ = used_ + n < size_ - 1 ? used_ + n : size_ - 1;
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
