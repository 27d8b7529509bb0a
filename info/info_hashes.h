// zelvorin-info --hash: the digests that identify a dump.
#ifndef ZELVORIN_INFO_INFO_HASHES_H_
#define ZELVORIN_INFO_INFO_HASHES_H_

#include <cstdio>

#include "diskimage/disk_image.h"
#include "platform/digests.h"

// How PrintHashes ended.
enum class HashOutcome {
  kDone,           // every digest printed
  kReadError,      // a read of the container failed: image.GetReadError() tells why
  kDigestFailure,  // the digest library failed
};

// What a digest is of: the container, image index, or the disk zelvorin
// loads from image index.
enum class HashedBytes { kContainer, kImage, kLoadedDisk };

// Told each digest as it is made: take(context, what, index, bytes,
// digests), with index -1 for the container.
struct HashSink {
  void (*take)(void* context, HashedBytes what, int index, int64_t bytes,
               const platform::DigestText& digests);
  void* context;
};

// Makes the digests PrintHashes prints, in its order, and tells sink each:
// the same digests of the same bytes, and none once a read has failed.
HashOutcome MakeHashes(DiskImage& image, int index, const HashSink& sink);

// Writes CRC32, SHA-1, SHA-256 and MD5 of the whole container, of each image
// (its bytes from its start to start + size, cut at the end of the file),
// and of the 327,680 bytes zelvorin loads from image index, if it is
// there: the same disk gives the same digests of those whatever its
// container's headers or track order. A digest is printed only of bytes
// that were read: once a read of the container has failed with an error
// (before the call too), nothing more is printed, not even the heading,
// if no digest was. Each call starts from nothing: no digest, buffer or
// loaded byte of an earlier container is used.
HashOutcome PrintHashes(DiskImage& image, int index, std::FILE* out);

// Whether this build can make digests.
bool CanHash();

#endif  // ZELVORIN_INFO_INFO_HASHES_H_
