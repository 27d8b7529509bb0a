/*
 * Feeds a byte range to the digests chunk by chunk, so memory use does not grow with the range,
 * and formats the finished digests as text.
 */
#include "common/range_digests.h"

int64_t AddContainerRange(DiskImage& image, int64_t start, int64_t length,
                          platform::Digests* digests, unsigned char* chunk, int chunkLength) {
  int64_t done = 0;
  while (length < 0 || done < length) {
    int want = chunkLength;
    if (length >= 0 && length - done < want) want = static_cast<int>(length - done);
    int got = image.ReadData(start + done, chunk, want);
    digests->Add(chunk, static_cast<size_t>(got));
    done += got;
    // A short read ends the range, and is the only way out when length is negative. With length 10
    // and chunkLength 4, the reads ask for 4, 4 and 2.
    if (got < want) break;
  }
  return done;
}

void AddDigestBlock(TextWriter* out, const char* what, int64_t bytes,
                    const platform::DigestText& text) {
  out->Add("  %s, %lld bytes:\n    crc32  %s\n    sha1   %s\n    sha256 %s\n    md5    %s\n", what,
           static_cast<long long>(bytes), text.crc32, text.sha1, text.sha256, text.md5);
}
