// What the steps of a pack found wrong, as the lines to show: refusals
// (the files cannot go back as they are) and failures (something could not
// be read or written). At most a screenful is kept; the rest are counted.
#ifndef ZELVORIN_PACK_PACK_MESSAGES_H_
#define ZELVORIN_PACK_PACK_MESSAGES_H_

#include <cstdarg>

#include "common/command_line.h"

class PackMessages {
 public:
  static constexpr int kKept = 20;
  static constexpr int kLength = kReasonSize;

  void Clear() { count_ = 0; }
  // A line as printf makes it, cut short as TextWriter cuts.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AddV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  int Count() const { return count_; }
  int Kept() const { return count_ < kKept ? count_ : kKept; }
  const char* Line(int i) const { return lines_[i]; }

 private:
  char lines_[kKept][kLength];
  int count_ = 0;
};

#endif  // ZELVORIN_PACK_PACK_MESSAGES_H_
