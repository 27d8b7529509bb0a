// Appends to a caller's text buffer as printf would, never past its end;
// the text stays NUL-terminated, cut short where it does not fit.
#ifndef ZELVORIN_COMMON_TEXT_WRITER_H_
#define ZELVORIN_COMMON_TEXT_WRITER_H_

class TextWriter {
 public:
  TextWriter(char* text, int size) : text_(text), size_(size) { text_[0] = '\0'; }

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // text with its control characters shown as \xNN; asciiOnly: every byte
  // outside printable ASCII, and '\\', as zelvorin-info shows image names.
  void AddShown(const char* text, bool asciiOnly);

  int Length() const { return used_; }

 private:
  char* text_;
  int size_;
  int used_ = 0;
};

#endif  // ZELVORIN_COMMON_TEXT_WRITER_H_
