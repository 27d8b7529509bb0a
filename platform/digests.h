// The digests people identify disk images by: CRC32, MD5 and SHA-1 (as
// software lists and datafiles name them) and SHA-256, computed by
// well-kept libraries, not by hand: zlib's crc32 on every system, MD5,
// SHA-1 and SHA-256 from Nettle on POSIX (digests_nettle.cpp; built from
// Debian's source package where Debian's binary packages do not serve the
// target) and from the system's BCrypt on Windows (digests_windows.cpp).
#ifndef ZELVORIN_PLATFORM_DIGESTS_H_
#define ZELVORIN_PLATFORM_DIGESTS_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// Lower-case hexadecimal digests, NUL-terminated; empty if not made.
struct DigestText {
  char crc32[9];
  char md5[33];
  char sha1[41];
  char sha256[65];
};

// Which digests a Digests makes: all four, or the three a datafile records
// (CRC32, MD5, SHA-1), which spares the time of SHA-256.
enum class DigestSet { kAll, kCatalogue };

// How many Digests may be started at once: their states are a fixed pool,
// and a Start beyond it fails rather than share one.
constexpr int kMaxStartedDigests = 2;

// The digests of the bytes added, from Start to Finish.
class Digests {
 public:
  Digests() = default;
  ~Digests();
  Digests(const Digests&) = delete;
  Digests& operator=(const Digests&) = delete;

  // Starts anew, letting go of what an earlier Start held; false if the
  // library cannot, or kMaxStartedDigests others are started.
  bool Start(DigestSet set = DigestSet::kAll);
  void Add(const unsigned char* data, size_t length);
  // The digests of everything added since Start, which it lets go of;
  // false if the library failed on the way or nothing was started.
  bool Finish(DigestText* text);

 private:
  void Release();

  uint32_t crc32_ = 0;
  void* state_ = nullptr;  // the library's states, a slot of the pool
  bool sha256_ = false;    // SHA-256 is made too
  bool failed_ = false;
};

// The SHA-256 of length bytes of data into hash (32 bytes), alone, for
// what needs no other digest; false if the library cannot.
bool Sha256(const unsigned char* data, size_t length, unsigned char* hash);

}  // namespace platform

#endif  // ZELVORIN_PLATFORM_DIGESTS_H_
