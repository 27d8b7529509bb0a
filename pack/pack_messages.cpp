/*
 * Formats messages into fixed slots, cut at 511 characters; later ones only raise the count.
 */
#include "pack/pack_messages.h"

#include <cstdarg>
#include <cstdio>

void PackMessages::Add(const char* format, ...) {
  if (count_ < kKept) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(lines_[count_], kLength, format, args);
    va_end(args);
  }
  ++count_;
}
