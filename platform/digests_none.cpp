// Digests in a build without zlib and Nettle (the big-endian cross
// build, for one): Start fails, so zelvorin-info says --hash is not there.
#include "platform/digests.h"

namespace platform {

Digests::~Digests() {}
void Digests::Release() {}
bool Digests::Start(DigestSet) { return false; }
void Digests::Add(const unsigned char*, size_t) {}
bool Digests::Finish(DigestText*) { return false; }
bool Sha256(const unsigned char*, size_t, unsigned char*) { return false; }

}  // namespace platform
