// Shift_JIS as Windows' code page 932 reads it, which is how D88 tools
// write image names: ASCII, half-width katakana and JIS X 0208 with NEC's
// and IBM's additions (the table is made from the system's iconv at build
// time, cmake/shift-jis-table.cmake).
#ifndef ZELVORIN_COMMON_SHIFT_JIS_H_
#define ZELVORIN_COMMON_SHIFT_JIS_H_

// Decodes length bytes into UTF-8 in out (size bytes, NUL-terminated);
// false, with out empty, if they are not valid Shift_JIS text: a control
// character, a byte or pair that maps to no character, a lone lead byte at
// the end, a code of the user-defined area, or more than size - 1 bytes of
// UTF-8.
bool DecodeShiftJis(const unsigned char* bytes, int length, char* out, int size);

// Whether this build decodes double-byte characters (the build found
// iconv); without, only ASCII and half-width katakana are valid.
bool ShiftJisHasDoubleBytes();

#endif  // ZELVORIN_COMMON_SHIFT_JIS_H_
