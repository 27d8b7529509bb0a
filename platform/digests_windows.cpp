// Digests with zlib and the system's BCrypt. The hash objects of a started
// Digests are a slot of a fixed pool, which it holds until Finish.
#include <windows.h>
#include <bcrypt.h>
#include <zlib.h>

#include <cstdio>

#include "platform/digests.h"

namespace platform {

namespace {

// One BCrypt hash: its algorithm provider and its state.
struct Hash {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

// The hashes of one started Digests.
struct State {
  bool used = false;
  Hash md5, sha1, sha256;
};

State states[kMaxStartedDigests];

// Leaves the slot with both handles set or, starting from an empty slot, both null, so Close can
// take it either way. BCrypt reports failure as a negative NTSTATUS, hence the tests for < 0.
bool Open(Hash* slot, const wchar_t* name) {
  if (BCryptOpenAlgorithmProvider(&slot->algorithm, name, nullptr, 0) < 0) {
    slot->algorithm = nullptr;
    return false;
  }
  // With no buffer given for the hash object (nullptr, 0), BCrypt allocates its memory itself and
  // BCryptDestroyHash frees it.
  if (BCryptCreateHash(slot->algorithm, &slot->hash, nullptr, 0, nullptr, 0, 0) < 0) {
    BCryptCloseAlgorithmProvider(slot->algorithm, 0);
    slot->algorithm = nullptr;
    slot->hash = nullptr;
    return false;
  }
  return true;
}

void Close(Hash* hash) {
  // The hash goes before the provider it was created from. Null handles are skipped, which covers
  // a hash that was never opened.
  if (hash->hash != nullptr) BCryptDestroyHash(hash->hash);
  if (hash->algorithm != nullptr) BCryptCloseAlgorithmProvider(hash->algorithm, 0);
  hash->algorithm = nullptr;
  hash->hash = nullptr;
}

// Adds length bytes; false if BCrypt fails. It takes lengths as ULONG: in
// pieces of at most 1 GiB.
bool HashData(BCRYPT_HASH_HANDLE hash, const unsigned char* data, size_t length) {
  for (size_t at = 0; at < length;) {
    ULONG piece = length - at > (1u << 30) ? (1u << 30) : static_cast<ULONG>(length - at);
    // BCryptHashData takes a non-const pointer but only reads the input, so the cast is sound.
    if (BCryptHashData(hash, const_cast<PUCHAR>(data + at), piece, 0) < 0) return false;
    at += piece;
  }
  return true;
}

// length must be the algorithm's exact digest size, or BCryptFinishHash fails; text needs 2 *
// length + 1 bytes. On failure text is left as it was.
bool Final(const Hash& hash, unsigned length, char* text) {
  unsigned char digest[32];
  if (BCryptFinishHash(hash.hash, digest, length, 0) < 0) return false;
  for (unsigned i = 0; i < length; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return true;
}

}  // namespace

Digests::~Digests() { Release(); }

void Digests::Release() {
  State* state = static_cast<State*>(state_);
  if (state == nullptr) return;
  Close(&state->md5);
  Close(&state->sha1);
  Close(&state->sha256);
  state->used = false;
  state_ = nullptr;
}

bool Digests::Start(DigestSet set) {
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
  // Set before the hashes are opened, so that Release can find the slot if one of them fails.
  state_ = state;
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  sha256_ = set == DigestSet::kAll;
  // Stops at the first failure. If SHA-1 cannot be opened, MD5 is open and SHA-256 still null;
  // Release then closes MD5, skips the null handles and frees the slot.
  failed_ = !Open(&state->md5, BCRYPT_MD5_ALGORITHM) ||
            !Open(&state->sha1, BCRYPT_SHA1_ALGORITHM) ||
            (sha256_ && !Open(&state->sha256, BCRYPT_SHA256_ALGORITHM));
  if (failed_) Release();
  return !failed_;
}

void Digests::Add(const unsigned char* data, size_t length) {
  State* state = static_cast<State*>(state_);
  if (state == nullptr || failed_) return;
  for (size_t done = 0; done < length;) {
    uInt piece = length - done > (1u << 30) ? (1u << 30) : static_cast<uInt>(length - done);
    crc32_ = static_cast<uint32_t>(::crc32(crc32_, data + done, piece));
    done += piece;
  }
  // After a failure the hashes may have taken different amounts of data, so failed_ stays set
  // until the next Start and Finish reports false.
  failed_ = !HashData(state->md5.hash, data, length) || !HashData(state->sha1.hash, data, length) ||
            (sha256_ && !HashData(state->sha256.hash, data, length));
}

bool Digests::Finish(DigestText* text) {
  State* state = static_cast<State*>(state_);
  if (state == nullptr) return false;
  std::snprintf(text->crc32, sizeof text->crc32, "%08lx", static_cast<unsigned long>(crc32_));
  text->sha256[0] = '\0';
  bool done = !failed_ && Final(state->md5, 16, text->md5) && Final(state->sha1, 20, text->sha1) &&
              (!sha256_ || Final(state->sha256, 32, text->sha256));
  // The slot goes back whether or not the digests were made, so a second Finish returns false.
  Release();
  return done;
}

bool Sha256(const unsigned char* data, size_t length, unsigned char* hash) {
  // A local Hash outside the pool, so this takes no slot from a started Digests.
  Hash state;
  if (!Open(&state, BCRYPT_SHA256_ALGORITHM)) return false;
  bool done = HashData(state.hash, data, length) && BCryptFinishHash(state.hash, hash, 32, 0) >= 0;
  // Reached after a failed HashData or finish too, so the handles are closed on both outcomes.
  Close(&state);
  return done;
}

}  // namespace platform
