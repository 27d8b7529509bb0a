// BPS patches: the steps that build a target file from a source file, as
// the widely used public format lays them out.
//
// Byte map (every number is a varint, below; every u32 little-endian):
//   "BPS1"                        4 bytes of magic
//   source size, target size      numbers
//   metadata size, metadata       a number and that many bytes (skipped)
//   actions                       up to the last 12 bytes
//   source CRC32, target CRC32    u32 each
//   patch CRC32                   u32: of every byte before it
//
// An action is a number, (length - 1) << 2 | kind, and for some kinds more:
//   0 SourceRead   length bytes of the source at the output offset
//   1 TargetRead   length bytes that follow in the patch
//   2 SourceCopy   a signed number, then length bytes of the source from
//                  the source cursor moved by it
//   3 TargetCopy   the same from the target written so far; the cursor may
//                  run into bytes this very action writes (a run of one
//                  byte repeated is a TargetCopy from one byte back)
// A signed number is |offset| << 1 | (1 if negative). Each cursor starts at
// 0 and advances past what its copy read.
//
// The varint holds 7 bits per byte, least significant first; a set high
// bit marks the last byte. Between bytes the encoder subtracts one from
// what is left, so every value has exactly one encoding: 0-127 take one
// byte, 128-16511 two, 16512-2113663 three.
//
// Create and Apply work in caller buffers, never allocate, and report
// failure only in the returned value.
#ifndef ZELVORIN_PATCH_BPS_H_
#define ZELVORIN_PATCH_BPS_H_

#include <cstdint>

namespace bps {

// Create takes files of at most this size (the largest output is 16 KiB).
constexpr int kMaxCreateBytes = 65536;
// Magic, three numbers and the three CRCs: the shortest possible patch.
constexpr int kMinPatchBytes = 4 + 3 + 12;
// The footer: source, target and patch CRC32.
constexpr int kFooterBytes = 12;

// The most bytes Create writes for a target of targetLength bytes: never
// more than one TargetRead of the whole target would take.
constexpr int CreateBound(int targetLength) { return targetLength + 32; }

enum class Status {
  kOk,
  // Create
  kSourceTooLarge,   // more than kMaxCreateBytes
  kTargetTooLarge,   // Create: more than kMaxCreateBytes; Apply: more than the capacity
  kBufferTooSmall,   // Create's output does not fit
  // Apply (and ReadHeader, for the first five)
  kTooShort,         // fewer than kMinPatchBytes
  kBadMagic,         // not "BPS1"
  kPatchCrc,         // the patch's own CRC32 does not match
  kTruncated,        // a number, the metadata or a TargetRead runs past the actions
  kBadNumber,        // a number too large for any file
  kSourceSize,       // the source's length is not the one the patch is for
  kSourceCrc,        // the source's CRC32 is not the one the patch is for
  kReadPastSource,   // a SourceRead past the source's end
  kWritePastTarget,  // an action writes past the target size
  kSourceCopyOutside,  // a SourceCopy from outside the source
  kTargetCopyOutside,  // a TargetCopy from outside the target written so far
  kShortTarget,      // the actions end before the target is complete
  kTargetCrc,        // the target built is not the one the patch made
};

struct Result {
  Status status = Status::kOk;
  int length = 0;        // kOk: the bytes written (patch or target)
  char reason[256] = {};  // not kOk: why, as a sentence fragment for messages
};

// What a patch says of itself, from its header, once magic and patch CRC
// are checked.
struct Header {
  int64_t sourceSize = 0;
  int64_t targetSize = 0;
  uint32_t sourceCrc = 0;
  uint32_t targetCrc = 0;
};

// Writes a patch from source to target into out (capacity bytes;
// CreateBound(targetLength) is always enough), with empty metadata.
// Equal bytes at the same offset become SourceReads, the rest TargetReads.
Result Create(const unsigned char* source, int sourceLength, const unsigned char* target,
              int targetLength, unsigned char* out, int capacity);

// Checks the patch's magic, its CRC32 and its header.
Result ReadHeader(const unsigned char* patch, int patchLength, Header* header);

// Builds the target of patch from source into out (capacity bytes), in
// time proportional to the patch and the target. Nothing is read outside
// the three buffers and nothing written past the target size; on failure
// out holds whatever was written before it.
Result Apply(const unsigned char* patch, int patchLength, const unsigned char* source,
             int sourceLength, unsigned char* out, int capacity);

// Apply again, to the source it was applied to before with the target
// checked then: the same target, built without the CRC32 checks of the
// source and the target; the patch's own CRC32 and every bound are still
// checked.
Result Reapply(const unsigned char* patch, int patchLength, const unsigned char* source,
               int sourceLength, unsigned char* out, int capacity);

// The varint encoding, for the tests and for anyone building a patch by
// hand. EncodeNumber writes at most 10 bytes and gives their count.
int EncodeNumber(uint64_t value, unsigned char* out);

// Numbers above this are refused: no file of this format comes near it,
// and the decoder needs no overflow arithmetic below it.
constexpr uint64_t kMaxNumber = uint64_t{1} << 40;
enum class NumberRead { kOk, kPastEnd, kTooLarge };
// Decodes the number at *p, reading no byte at or after end; on kOk *p is
// past it.
NumberRead DecodeNumber(const unsigned char** p, const unsigned char* end, uint64_t* value);

}  // namespace bps

#endif  // ZELVORIN_PATCH_BPS_H_
