// Digests with zlib's crc32 and Nettle's MD5, SHA-1 and SHA-256. The hash
// states are plain structs, kept here in a fixed pool.
#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <zlib.h>

#include <cstdio>

#include "platform/digests.h"

namespace platform {

namespace {

// Runs zlib's CRC32 and Nettle's MD5, SHA-1 and, for the full set, SHA-256 side by side over one
// stream of bytes. Start claims a free slot of the shared pool, Add feeds the same bytes to each
// running hash, and Finish writes the hex text and gives the slot back. The CRC is kept in the
// Digests object, the other states in its slot. The used flag is a plain bool, so starts and
// releases belong on one thread at a time.
struct State {
  bool used = false;
  md5_ctx md5;
  sha1_ctx sha1;
  sha256_ctx sha256;
};

State states[kMaxStartedDigests];

void Hex(const unsigned char* digest, unsigned length, char* text) {
  // Each call writes two digits and a NUL, which the next call overwrites; the last NUL stays. So
  // text needs 2 * length + 1 bytes: 41 for a 20-byte SHA-1.
  for (unsigned i = 0; i < length; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
}

}  // namespace

Digests::~Digests() { Release(); }

void Digests::Release() {
  if (state_ != nullptr) static_cast<State*>(state_)->used = false;
  state_ = nullptr;
}

bool Digests::Start(DigestSet set) {
  // Its own slot goes back first, so a restart succeeds even when the pool was full.
  Release();
  State* state = nullptr;
  for (State& slot : states) {
    if (!slot.used) {
      state = &slot;
      break;
    }
  }
  if (state == nullptr) return false;
  state->used = true;
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  sha256_ = set == DigestSet::kAll;
  md5_init(&state->md5);
  sha1_init(&state->sha1);
  if (sha256_) sha256_init(&state->sha256);
  state_ = state;
  failed_ = false;
  return true;
}

void Digests::Add(const unsigned char* data, size_t length) {
  State* state = static_cast<State*>(state_);
  if (state == nullptr) return;
  // zlib takes lengths as uInt: in pieces of at most 1 GiB.
  for (size_t done = 0; done < length;) {
    uInt piece = length - done > (1u << 30) ? (1u << 30) : static_cast<uInt>(length - done);
    crc32_ = static_cast<uint32_t>(::crc32(crc32_, data + done, piece));
    done += piece;
  }
  md5_update(&state->md5, length, data);
  sha1_update(&state->sha1, length, data);
  if (sha256_) sha256_update(&state->sha256, length, data);
}

bool Digests::Finish(DigestText* text) {
  State* state = static_cast<State*>(state_);
  if (state == nullptr) return false;
  std::snprintf(text->crc32, sizeof text->crc32, "%08lx", static_cast<unsigned long>(crc32_));
  unsigned char digest[SHA256_DIGEST_SIZE];
  md5_digest(&state->md5, MD5_DIGEST_SIZE, digest);
  Hex(digest, MD5_DIGEST_SIZE, text->md5);
  sha1_digest(&state->sha1, SHA1_DIGEST_SIZE, digest);
  Hex(digest, SHA1_DIGEST_SIZE, text->sha1);
  // The catalogue set leaves this an empty string, whatever text held before.
  text->sha256[0] = '\0';
  if (sha256_) {
    sha256_digest(&state->sha256, SHA256_DIGEST_SIZE, digest);
    Hex(digest, SHA256_DIGEST_SIZE, text->sha256);
  }
  Release();
  return true;
}

bool Sha256(const unsigned char* data, size_t length, unsigned char* hash) {
  // A state on the stack, so this works while every pool slot is taken.
  sha256_ctx state;
  sha256_init(&state);
  sha256_update(&state, length, data);
  sha256_digest(&state, SHA256_DIGEST_SIZE, hash);
  return true;
}

}  // namespace platform
