// zelvorin-info --hash: the digests that identify a dump.
#ifndef ZELVORIN_INFO_INFO_HASHES_H_
#define ZELVORIN_INFO_INFO_HASHES_H_

#include <cstdio>

#include "diskimage/disk_image.h"

// Writes CRC32, SHA-1 and SHA-256 of the whole container, of each image
// (its bytes from its start to start + size, cut at the end of the file),
// and of the 327,680 bytes zelvorin loads from image index, if it is
// there: the same disk gives the same digests of those whatever its
// container's headers or track order. False if the digests cannot be
// made in this build.
bool PrintHashes(DiskImage& image, int index, std::FILE* out);

// Whether this build can make digests.
bool CanHash();

#endif  // ZELVORIN_INFO_INFO_HASHES_H_
