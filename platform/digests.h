// The digests people identify disk images by: CRC32 and SHA-1 (as software
// lists name them) and SHA-256, computed by well-kept libraries, not by
// hand: zlib's crc32 on every system, SHA-1 and SHA-256 from Nettle on
// POSIX (digests_nettle.cpp; built from Debian's source package where
// Debian's binary packages do not serve the target) and from the system's
// BCrypt on Windows (digests_windows.cpp).
#ifndef ZELVORIN_PLATFORM_DIGESTS_H_
#define ZELVORIN_PLATFORM_DIGESTS_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// Lower-case hexadecimal digests, NUL-terminated.
struct DigestText {
  char crc32[9];
  char sha1[41];
  char sha256[65];
};

// The digests of the bytes added, from Start to Finish. One at a time.
class Digests {
 public:
  Digests() = default;
  ~Digests();
  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;

  // Starts anew; false if the library cannot.
  bool Start();
  void Add(const unsigned char* data, size_t length);
  // The digests of everything added since Start; false if the library
  // failed on the way.
  bool Finish(DigestText* text);

 private:
  void Release();

  uint32_t crc32_ = 0;
  void* sha1_ = nullptr;    // the library's state
  void* sha256_ = nullptr;
  bool failed_ = false;
};

// The SHA-256 of length bytes of data into hash (32 bytes), alone, for
// what needs no other digest; false if the library cannot.
bool Sha256(const unsigned char* data, size_t length, unsigned char* hash);

}  // namespace platform

#endif  // ZELVORIN_PLATFORM_DIGESTS_H_
