// Appends to a caller's text buffer as printf would, never past its end;
// the text stays NUL-terminated, cut short where it does not fit, and then
// never inside a UTF-8 character: one that does not fit whole is left out,
// and so is everything added after it.
#ifndef ZELVORIN_COMMON_TEXT_WRITER_H_
#define ZELVORIN_COMMON_TEXT_WRITER_H_

#include <cstdarg>

class TextWriter {
 public:
  TextWriter(char* text, int size) : text_(text), size_(size) { text_[0] = '\0'; }

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AddV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  // text with its control characters shown as \xNN; asciiOnly: every byte
  // outside printable ASCII, and '\\', as zelvorin-info shows image names.
  void AddShown(const char* text, bool asciiOnly);

  int Length() const { return used_; }

 private:
  // Notes that the text is cut short here, dropping a UTF-8 character
  // that the end of the buffer cut.
  void Cut();

  char* text_;
  int size_;
  int used_ = 0;
  bool full_ = false;  // cut short: nothing more is added
};

#endif  // ZELVORIN_COMMON_TEXT_WRITER_H_
