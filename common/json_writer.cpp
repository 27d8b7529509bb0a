/*
 * Turns each call into JSON text in a fixed buffer. A token first lets BeforeValue settle the
 * comma and line feed from what earlier calls left behind, then goes in by Put, which copies piece
 * by piece and flushes as needed, or by Room, which makes space for a short token written in one
 * go. Key leaves afterKey_ set, so the value after it takes no comma. The last bytes stay in the
 * buffer until Flush, so the caller must end with it.
 */
#include "common/json_writer.h"

#include <cstring>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence at p (at most end - p
// bytes), or 0 if none starts there (Unicode's table 3-7).
int SequenceLength(const unsigned char* p, const unsigned char* end) {
  unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 could only start overlong forms of ASCII, so they end in 0 like a stray continuation
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 80 is U+0800, the first character that needs three bytes; a lower second byte would be
    // overlong.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The length is tested first, so that p[1] is not read past end.
  if (end - p < length || p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

}  // namespace

void JsonWriter::Put(const char* text, int length) {
  while (length > 0) {
    if (used_ == kBufferSize) Flush();
    // With 6 bytes free and 10 to write, 6 go in, the buffer is flushed and 4 follow; a character
    // may thus be split between two sink calls.
    int take = kBufferSize - used_ < length ? kBufferSize - used_ : length;
    std::memcpy(buffer_ + used_, text, static_cast<size_t>(take));
    used_ += take;
    text += take;
    length -= take;
  }
}

void JsonWriter::Flush() {
  if (used_ > 0) sink_.write(sink_.context, buffer_, used_);
  used_ = 0;
}

void JsonWriter::Open(char bracket) {
  // The comma belongs to the enclosing level, so it is settled before depth_ goes up.
  BeforeValue();
  Put(bracket);
  ++depth_;
  if (depth_ <= kMaxDepth) hasMember_[depth_] = false;
}

void JsonWriter::Close(char bracket) {
  if (depth_ > 0) --depth_;
  Put(bracket);
}

void JsonWriter::Key(const char* name) {
  BeforeValue();
  // Written straight into the buffer: a document has a key for every
  // number.
  int length = static_cast<int>(std::strlen(name));
  // The 3 bytes are two quotes and the colon; a longer name is cut, as Room cannot give more than
  // the buffer.
  if (length > kBufferSize - 3) length = kBufferSize - 3;
  char* at = Room(length + 3);
  char* start = at;
  *at++ = '"';
  for (int i = 0; i < length; ++i) *at++ = name[i];
  *at++ = '"';
  *at++ = ':';
  used_ += static_cast<int>(at - start);
  afterKey_ = true;
}

void JsonWriter::String(const char* text) { String(text, static_cast<int>(std::strlen(text))); }

void JsonWriter::String(const char* text, int length) {
  BeforeValue();
  Put('"');
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  while (p < end) {
    unsigned char byte = *p;
    if (byte == '"' || byte == '\\') {
      char escape[2] = {'\\', static_cast<char>(byte)};
      Put(escape, 2);
      ++p;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[6] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xF]};
      Put(escape, 6);
      ++p;
    } else {
      int n = SequenceLength(p, end);
      if (n == 0) {
        Put("\xEF\xBF\xBD", 3);  // U+FFFD
        // Skips one byte only, so that reading resumes at the next: E3 81 41 gives U+FFFD twice,
        // then 'A'.
        ++p;
      } else {
        Put(reinterpret_cast<const char*>(p), n);
        p += n;
      }
    }
  }
  Put('"');
}

void JsonWriter::Hex(const unsigned char* bytes, int length) {
  BeforeValue();
  Put('"');
  for (int i = 0; i < length; ++i) {
    char digits[2] = {kHexDigits[bytes[i] >> 4], kHexDigits[bytes[i] & 0xF]};
    Put(digits, 2);
  }
  Put('"');
}

void JsonWriter::Int(int64_t value) {
  BeforeValue();
  // The largest magnitude, 9223372036854775808, has 19 digits; the sign is not stored here.
  char digits[20];
  int at = sizeof digits;
  // Negated as unsigned, so that the most negative value has its digits too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Runs at least once, so that 0 is written as a digit.
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // For -42 at ends as 18, so length is 20 - 18 + 1 = 3.
  int length = static_cast<int>(sizeof digits) - at + (value < 0);
  char* out = Room(length);
  if (value < 0) *out++ = '-';
  for (int i = at; i < static_cast<int>(sizeof digits); ++i) *out++ = digits[i];
  used_ += length;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  if (value) {
    Put("true", 4);
  } else {
    Put("false", 5);
  }
}

void JsonWriter::Null() {
  BeforeValue();
  Put("null", 4);
}
