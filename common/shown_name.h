// How a message shows a path or a name it echoes: a name can hold any
// bytes, and a control character written to a terminal can move the
// cursor, clear the screen or retitle the window. Every control character
// is shown as \xNN of its bytes: C0 (0x00-0x1F), DEL, and C1 (U+0080-U+009F,
// as UTF-8 encodes them). Every other byte is kept as given, so that a
// UTF-8 name reads as itself and a Shift_JIS one stays the name the user
// typed: its bytes 0x81-0x9F are not C1, which only decoded UTF-8 has.
#ifndef ZELVORIN_COMMON_SHOWN_NAME_H_
#define ZELVORIN_COMMON_SHOWN_NAME_H_

#include <cstdint>

#include "common/text_writer.h"
#include "platform/platform.h"

// The length of the UTF-8 sequence at p (NUL-terminated) and its code
// point; 0 if the bytes there are not one (a stray or missing continuation
// byte, an overlong form, a surrogate, a value past U+10FFFF).
int DecodeUtf8(const unsigned char* p, uint32_t* codePoint);

// C0, DEL or C1.
inline bool IsControlCharacter(uint32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Appends text as a message shows it.
void AddShownName(TextWriter* out, const char* text);

// The same for length bytes of name (which may hold NUL bytes, shown as
// \x00): of a name longer than limit bytes, the characters in its first
// limit bytes, then "...", as for names that come from a file.
void AddShownName(TextWriter* out, const unsigned char* name, int length, int limit);

// text as a message shows it, for a %s of one message:
//   PrintError("cannot open %s\n", ShownName(path).text());
// A name too long for the buffer is cut short, as TextWriter cuts.
class ShownName {
 public:
  explicit ShownName(const char* text);
  ShownName(const unsigned char* name, int length, int limit);
  ShownName(const char* text, int limit);
  const char* text() const { return text_; }

 private:
  char text_[4 * platform::kMaxPath + 1];  // every byte of a path escaped
};

#endif  // ZELVORIN_COMMON_SHOWN_NAME_H_
