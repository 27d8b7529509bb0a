// Digests with zlib and OpenSSL's libcrypto (EVP).
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>

#include "platform/digests.h"

namespace platform {

namespace {

// Computes CRC32 with zlib and SHA-1 and SHA-256 with two EVP contexts fed the same bytes. Start
// allocates both contexts, Add updates them, and Finish writes the results as hex. A failure on
// the way is kept in failed_, which makes later Adds do nothing and Finish return false. Finish
// does not free the contexts: the next Start or the destructor does.
void Hex(const unsigned char* digest, unsigned length, char* text) {
  for (unsigned i = 0; i < length; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
}

}  // namespace

Digests::~Digests() { Release(); }

void Digests::Release() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(sha1_));
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(sha256_));
  sha1_ = sha256_ = nullptr;
}

bool Digests::Start() {
  Release();
  crc32_ = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
  EVP_MD_CTX* sha1 = EVP_MD_CTX_new();
  EVP_MD_CTX* sha256 = EVP_MD_CTX_new();
  // Stored before the checks below, so Release frees whichever context was made even when Start
  // fails.
  sha1_ = sha1;
  sha256_ = sha256;
  // The null tests come first: || stops there, so no null context reaches EVP_DigestInit_ex.
  failed_ = sha1 == nullptr || sha256 == nullptr ||
            EVP_DigestInit_ex(sha1, EVP_sha1(), nullptr) != 1 ||
            EVP_DigestInit_ex(sha256, EVP_sha256(), nullptr) != 1;
  return !failed_;
}

void Digests::Add(const unsigned char* data, size_t length) {
  if (failed_) return;
  // zlib takes lengths as uInt: in pieces of at most 1 GiB.
  for (size_t done = 0; done < length;) {
    uInt piece = length - done > (1u << 30) ? (1u << 30) : static_cast<uInt>(length - done);
    crc32_ = static_cast<uint32_t>(::crc32(crc32_, data + done, piece));
    done += piece;
  }
  failed_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(sha1_), data, length) != 1 ||
            EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(sha256_), data, length) != 1;
}

bool Digests::Finish(DigestText* text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  std::snprintf(text->crc32, sizeof text->crc32, "%08lx", static_cast<unsigned long>(crc32_));
  if (failed_ || EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(sha1_), digest, &length) != 1 ||
      length != 20)
    return false;
  Hex(digest, length, text->sha1);
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(sha256_), digest, &length) != 1 ||
      length != 32)
    return false;
  // The length was checked to be 32, so Hex fills exactly 64 digits and the NUL.
  Hex(digest, length, text->sha256);
  return true;
}

}  // namespace platform
