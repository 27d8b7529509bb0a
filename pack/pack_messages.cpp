/*
 * Formats each message into the next free line while fewer than kKept are held, and counts every
 * one.
 */
#include "pack/pack_messages.h"

#include "common/text_writer.h"

void PackMessages::Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  AddV(format, args);
  va_end(args);
}

void PackMessages::AddV(const char* format, va_list args) {
  if (count_ < kKept) TextWriter(lines_[count_], kLength).AddV(format, args);
  ++count_;
}
