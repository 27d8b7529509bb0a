// Little-endian fields, as the D88, ZIP and BPS formats store them: each
// byte widened before it is shifted, so the answer is the same on every
// host, big-endian ones included.
#ifndef ZELVORIN_COMMON_LITTLE_ENDIAN_H_
#define ZELVORIN_COMMON_LITTLE_ENDIAN_H_

#include <cstdint>

inline int GetLe16(const unsigned char* p) {
  return static_cast<int>(uint32_t{p[0]} | uint32_t{p[1]} << 8);
}

inline uint32_t GetLe32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The same four bytes taken as a two's-complement number.
inline int32_t GetSignedLe32(const unsigned char* p) { return static_cast<int32_t>(GetLe32(p)); }

// Stores value's low 16 or 32 bits at p, least significant byte first.
inline void PutLe16(unsigned char* p, int value) {
  p[0] = static_cast<unsigned char>(value & 0xFF);
  p[1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

inline void PutLe32(unsigned char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i) & 0xFF);
}

#endif  // ZELVORIN_COMMON_LITTLE_ENDIAN_H_
