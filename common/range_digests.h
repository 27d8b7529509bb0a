// The digests of a range of a container's bytes, as zelvorin-info --hash
// prints them and zelvorin-patch records its source.
#ifndef ZELVORIN_COMMON_RANGE_DIGESTS_H_
#define ZELVORIN_COMMON_RANGE_DIGESTS_H_

#include <cstdint>

#include "common/text_writer.h"
#include "diskimage/disk_image.h"
#include "platform/digests.h"

// Adds the container's bytes from start on, at most length of them (-1:
// to the end of the file), to digests (started by the caller), reading
// through chunk (chunkLength bytes); returns how many there were. The
// caller asks image.GetReadError() afterwards: after a failed read the
// count is not the end of the file.
int64_t AddContainerRange(DiskImage& image, int64_t start, int64_t length,
                          platform::Digests* digests, unsigned char* chunk, int chunkLength);

// The block that shows the digests of bytes bytes called what: a line
// "  WHAT, N bytes:", then crc32, sha1, sha256 and md5, a line each. MD5
// comes last, so that the three lines under a heading stay those of the
// earlier releases.
void AddDigestBlock(TextWriter* out, const char* what, int64_t bytes,
                    const platform::DigestText& text);

#endif  // ZELVORIN_COMMON_RANGE_DIGESTS_H_
