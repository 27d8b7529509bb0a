// Digests with zlib's crc32 and Nettle's SHA-1 and SHA-256. The hash
// states are plain structs, kept here: Digests computes one set at a time.
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <zlib.h>

#include <cstdio>

#include "platform/digests.h"

namespace platform {

namespace {

sha1_ctx sha1State;
sha256_ctx sha256State;

void Hex(const unsigned char* digest, unsigned length, char* text) {
  for (unsigned i = 0; i < length; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
}

}  // namespace

Digests::~Digests() { Release(); }

void Digests::Release() { sha1_ = sha256_ = nullptr; }

bool Digests::Start() {
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  sha1_init(&sha1State);
  sha256_init(&sha256State);
  sha1_ = &sha1State;
  sha256_ = &sha256State;
  failed_ = false;
  return true;
}

void Digests::Add(const unsigned char* data, size_t length) {
  if (sha1_ == nullptr) return;
  // zlib takes lengths as uInt: in pieces of at most 1 GiB.
  for (size_t done = 0; done < length;) {
    uInt piece = length - done > (1u << 30) ? (1u << 30) : static_cast<uInt>(length - done);
    crc32_ = static_cast<uint32_t>(::crc32(crc32_, data + done, piece));
    done += piece;
  }
  sha1_update(&sha1State, length, data);
  sha256_update(&sha256State, length, data);
}

bool Digests::Finish(DigestText* text) {
  if (sha1_ == nullptr) return false;
  std::snprintf(text->crc32, sizeof text->crc32, "%08lx", static_cast<unsigned long>(crc32_));
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha1_digest(&sha1State, SHA1_DIGEST_SIZE, digest);
  Hex(digest, SHA1_DIGEST_SIZE, text->sha1);
  sha256_digest(&sha256State, SHA256_DIGEST_SIZE, digest);
  Hex(digest, SHA256_DIGEST_SIZE, text->sha256);
  Release();
  return true;
}

bool Sha256(const unsigned char* data, size_t length, unsigned char* hash) {
  sha256_ctx state;
  sha256_init(&state);
  sha256_update(&state, length, data);
  sha256_digest(&state, SHA256_DIGEST_SIZE, hash);
  return true;
}

}  // namespace platform
