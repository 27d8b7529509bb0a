// Digests with zlib and the system's BCrypt.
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

Hash* Open(const wchar_t* name) {
  static Hash hashes[2];
  Hash* slot = hashes[0].algorithm == nullptr ? &hashes[0] : &hashes[1];
  if (BCryptOpenAlgorithmProvider(&slot->algorithm, name, nullptr, 0) < 0) return nullptr;
  if (BCryptCreateHash(slot->algorithm, &slot->hash, nullptr, 0, nullptr, 0, 0) < 0) {
    BCryptCloseAlgorithmProvider(slot->algorithm, 0);
    slot->algorithm = nullptr;
    return nullptr;
  }
  return slot;
}

void Close(void* state) {
  Hash* hash = static_cast<Hash*>(state);
  if (hash == nullptr) return;
  BCryptDestroyHash(hash->hash);
  BCryptCloseAlgorithmProvider(hash->algorithm, 0);
  hash->algorithm = nullptr;
  hash->hash = nullptr;
}

bool Final(void* state, unsigned length, char* text) {
  unsigned char digest[32];
  if (BCryptFinishHash(static_cast<Hash*>(state)->hash, digest, length, 0) < 0) return false;
  for (unsigned i = 0; i < length; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return true;
}

}  // namespace

Digests::~Digests() { Release(); }

void Digests::Release() {
  Close(sha1_);
  Close(sha256_);
  sha1_ = sha256_ = nullptr;
}

bool Digests::Start() {
  Release();
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  sha1_ = Open(BCRYPT_SHA1_ALGORITHM);
  sha256_ = Open(BCRYPT_SHA256_ALGORITHM);
  failed_ = sha1_ == nullptr || sha256_ == nullptr;
  return !failed_;
}

void Digests::Add(const unsigned char* data, size_t length) {
  if (failed_) return;
  for (size_t done = 0; done < length;) {
    ULONG piece = length - done > (1u << 30) ? (1u << 30) : static_cast<ULONG>(length - done);
    crc32_ = static_cast<uint32_t>(::crc32(crc32_, data + done, piece));
    PUCHAR bytes = const_cast<PUCHAR>(data + done);
    failed_ = failed_ || BCryptHashData(static_cast<Hash*>(sha1_)->hash, bytes, piece, 0) < 0 ||
              BCryptHashData(static_cast<Hash*>(sha256_)->hash, bytes, piece, 0) < 0;
    done += piece;
  }
}

bool Digests::Finish(DigestText* text) {
  std::snprintf(text->crc32, sizeof text->crc32, "%08lx", static_cast<unsigned long>(crc32_));
  return !failed_ && Final(sha1_, 20, text->sha1) && Final(sha256_, 32, text->sha256);
}

bool Sha256(const unsigned char* data, size_t length, unsigned char* hash) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE state = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
    return false;
  bool done = BCryptCreateHash(algorithm, &state, nullptr, 0, nullptr, 0, 0) >= 0;
  // BCrypt takes lengths as ULONG: in pieces of at most 1 GiB.
  for (size_t at = 0; done && at < length;) {
    ULONG piece = length - at > (1u << 30) ? (1u << 30) : static_cast<ULONG>(length - at);
    done = BCryptHashData(state, const_cast<PUCHAR>(data + at), piece, 0) >= 0;
    at += piece;
  }
  done = done && BCryptFinishHash(state, hash, 32, 0) >= 0;
  if (state != nullptr) BCryptDestroyHash(state);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return done;
}

}  // namespace platform
