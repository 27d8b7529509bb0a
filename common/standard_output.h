// Reports on standard output that say why they could not be written.
#ifndef ZELVORIN_COMMON_STANDARD_OUTPUT_H_
#define ZELVORIN_COMMON_STANDARD_OUTPUT_H_

#include <cstdio>

// printf to out (nothing when out is null); returns what vfprintf returns.
// The errno of the first print to standard output that fails is kept for
// FlushStandardOutput: a line-buffered stdio writes, and fails, long
// before the flush.
int PrintTo(std::FILE* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Flushes standard output; if any of it could not be written, says so on
// standard error as "PROGRAM: cannot write standard output: REASON", with
// the reason of the first failure, and returns false.
bool FlushStandardOutput(const char* program);

#endif  // ZELVORIN_COMMON_STANDARD_OUTPUT_H_
