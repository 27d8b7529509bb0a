/*
 * Builds a patch from two files held in memory, and builds the target again from a patch and its
 * source. Creating compares both files once at equal offsets, sends its actions through a bounded
 * Writer and closes with three CRC32s. Applying parses the header and footer first, then runs the
 * actions, tracking the output offset and one cursor for each kind of copy. Both directions share
 * one number encoding, and a failure comes back as a Result that carries a status and a sentence.
 */
#include "patch/bps.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/little_endian.h"
#include "common/text_writer.h"
#include "common/translation.h"

namespace bps {
namespace {

// No closing zero, so it is written and compared by count and not as a string.
constexpr unsigned char kMagic[4] = {'B', 'P', 'S', '1'};
constexpr int kMagicBytes = 4;
// The footer's fields, counted back from the patch's end.
constexpr int kSourceCrcFromEnd = 12;
constexpr int kTargetCrcFromEnd = 8;
// Also the count of bytes at the end that the patch's own CRC32 leaves out: for a 19-byte patch it
// covers the first 15.
constexpr int kPatchCrcFromEnd = 4;

// The values are the low two bits of an action number as stored in the patch, so they must not
// change. They fill all four values, which is why reading an action needs no case for an unknown
// kind.
enum Kind { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

// A run of equal bytes shorter than this stays inside the TargetRead around
// it: a SourceRead of n <= 32 bytes costs one byte and splitting the
// TargetRead at most three, so from four bytes on a SourceRead never makes
// the patch longer, and no patch is longer than one TargetRead of it all.
constexpr int kMinSourceRun = 4;

// How many bytes from at on (up to end) a and b have alike: eight at a
// look, as most of an edited file is as it was.
int EqualRun(const unsigned char* a, const unsigned char* b, int at, int end) {
  // The word loop stops at the first eight bytes that differ or when fewer than eight are left;
  // the byte loop then finds the exact edge within seven more. With at 0, end 10 and a difference
  // at 9, the first loop reaches 8 and the second 9. When at is at or past end, the result is 0.
  int k = at;
  for (uint64_t x, y; k + 8 <= end; k += 8) {
    // memcpy since at may be any offset, not a multiple of eight. The machine's byte order does
    // not matter, as the words are compared just for equality.
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) break;
  }
  while (k < end && a[k] == b[k]) ++k;
  return k - at;
}

// The inner call, given Z_NULL, yields zlib's starting value. An empty input passes Z_NULL to the
// outer call too, so its CRC is 0 even if data is null.
uint32_t Crc(const unsigned char* data, int length) {
  return static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), length > 0 ? data : Z_NULL, static_cast<uInt>(length)));
}

// Declared apart from the definition to carry the attribute, which lets the compiler check the
// arguments against the format.
Result Fail(Status status, const char* format, ...) __attribute__((format(printf, 2, 3)));
Result Fail(Status status, const char* format, ...) {
  // length keeps its 0 on failure, even where the caller's buffer has been partly written.
  Result result;
  result.status = status;
  va_list args;
  va_start(args, format);
  TextWriter(result.reason, sizeof result.reason).AddV(format, args);  // cut short at a character's edge
  va_end(args);
  return result;
}

// Appends to the caller's buffer; once a write does not fit, nothing more
// is written and full_ stays set.
class Writer {
 public:
  Writer(unsigned char* out, int capacity) : out_(out), capacity_(capacity) {}
  void Bytes(const unsigned char* data, int length) {
    // Written as a subtraction so that no sum can overflow; length_ never passes capacity_. With
    // 23 bytes of room and 22 used, a write of 2 is dropped whole and length_ stays 22. Checking
    // full_ as well stops a later, shorter write from slipping in behind the gap.
    if (full_ || length > capacity_ - length_) {
      full_ = true;
      return;
    }
    if (length > 0) std::memcpy(out_ + length_, data, static_cast<size_t>(length));
    length_ += length;
  }
  // Ten bytes hold any 64-bit value at seven bits each. Encoding aside first means a number is
  // appended whole or not at all.
  void Number(uint64_t value) {
    unsigned char bytes[10];
    Bytes(bytes, EncodeNumber(value, bytes));
  }
  // length must be at least 1, since 0 would wrap around in the subtraction. A SourceRead of 4
  // gives 3 << 2 | 0 = 12, stored as 0x8C; a TargetRead of 6 gives 5 << 2 | 1 = 21, stored as
  // 0x95.
  void Action(Kind kind, int length) {
    Number((static_cast<uint64_t>(length) - 1) << 2 | static_cast<uint64_t>(kind));
  }
  void Le32(uint32_t value) {
    unsigned char bytes[4];
    PutLe32(bytes, value);
    Bytes(bytes, 4);
  }
  bool full() const { return full_; }
  int length() const { return length_; }
  const unsigned char* data() const { return out_; }

 private:
  unsigned char* out_;
  int capacity_;
  int length_ = 0;
  // After this is set, length_ counts just the writes that fit before it, so Create asks full()
  // before it uses the length.
  bool full_ = false;
};

}  // namespace

// For 128 the low seven bits are 0 and 1 is left over; taking one off leaves 0, so the bytes are
// 0x00 0x80.
int EncodeNumber(uint64_t value, unsigned char* out) {
  int n = 0;
  for (;;) {
    unsigned char low = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      out[n++] = static_cast<unsigned char>(0x80 | low);
      return n;
    }
    out[n++] = low;
    // value is at least 1 here, as 0 has returned above, so this cannot wrap.
    --value;  // the shift: what the next byte holds counts from one
  }
}

// shift is the weight of the current byte: 1, 128, 16384 and so on. Adding it to data gives back
// the one the encoder took off. For 0x00 0x7F 0x82, data goes 0, 128, 16384, 32768 and ends at
// 65536.
NumberRead DecodeNumber(const unsigned char** p, const unsigned char* end, uint64_t* value) {
  uint64_t data = 0;
  uint64_t shift = 1;
  // Reads through a copy, so a failure leaves both *p and *value as they were.
  const unsigned char* at = *p;
  for (;;) {
    if (at >= end) return NumberRead::kPastEnd;
    unsigned char x = *at++;
    data += uint64_t{x & 0x7Fu} * shift;
    if (data > kMaxNumber) return NumberRead::kTooLarge;
    if ((x & 0x80) != 0) break;
    // The seventh byte would weigh 2^42, which is above kMaxNumber by itself, so a number is
    // refused after six bytes at the latest.
    shift <<= 7;
    data += shift;
    // shift <= 2^40 here, so neither sum can wrap before this check.
    if (data > kMaxNumber) return NumberRead::kTooLarge;
  }
  *value = data;
  *p = at;
  return NumberRead::kOk;
}

// Gathers target bytes into a pending TargetRead until a long enough equal run ends it. Room is
// judged once at the end, because the Writer drops everything after the first write that does not
// fit; out then holds the start of a patch.
Result Create(const unsigned char* source, int sourceLength, const unsigned char* target,
              int targetLength, unsigned char* out, int capacity) {
  if (sourceLength > kMaxCreateBytes) {
    return Fail(Status::kSourceTooLarge, Tr("the source is %d bytes, more than the %d allowed"),
                sourceLength, kMaxCreateBytes);
  }
  if (targetLength > kMaxCreateBytes) {
    return Fail(Status::kTargetTooLarge, Tr("the target is %d bytes, more than the %d allowed"),
                targetLength, kMaxCreateBytes);
  }
  Writer writer(out, capacity);
  writer.Bytes(kMagic, kMagicBytes);
  writer.Number(static_cast<uint64_t>(sourceLength));
  writer.Number(static_cast<uint64_t>(targetLength));
  writer.Number(0);  // no metadata

  // Target bytes past the source's end have nothing to match, so they always go into a TargetRead.
  const int common = sourceLength < targetLength ? sourceLength : targetLength;
  // Everything before literalStart is covered by actions already written; the bytes from there up
  // to at are still pending.
  int literalStart = 0;  // the first byte of the TargetRead being gathered
  int at = 0;
  while (at < targetLength) {
    const int run = EqualRun(source, target, at, common);
    if (run >= kMinSourceRun) {
      // The pending bytes must go out first: neither kind of action names an offset, so their
      // order alone places them.
      if (at > literalStart) {
        writer.Action(kTargetRead, at - literalStart);
        writer.Bytes(target + literalStart, at - literalStart);
      }
      writer.Action(kSourceRead, run);
      at += run;
      literalStart = at;
    } else {
      // A short run is stepped over whole, and a run of 0 still moves on by one or the loop would
      // not end. For "abcdef" to "abXdef", at goes 0, 2, 3, 6 and all six bytes become one
      // TargetRead.
      at += run > 0 ? run : 1;
    }
  }
  // Nothing is pending for an empty target or after a closing SourceRead, and an action of length
  // 0 cannot be written.
  if (targetLength > literalStart) {
    writer.Action(kTargetRead, targetLength - literalStart);
    writer.Bytes(target + literalStart, targetLength - literalStart);
  }
  writer.Le32(Crc(source, sourceLength));
  writer.Le32(Crc(target, targetLength));
  // This CRC covers the two just written as well, so it has to come last.
  if (!writer.full()) writer.Le32(Crc(writer.data(), writer.length()));
  // Asked again because the last four bytes may be the ones that do not fit.
  if (writer.full()) {
    return Fail(Status::kBufferTooSmall, Tr("the patch needs more than the %d bytes given"),
                capacity);
  }
  Result result;
  result.length = writer.length();
  return result;
}

namespace {

// A number of the header or the actions, named in its failures: whole
// sentences, translated where they are said.
struct Number {
  const char* runsPast;  // its bytes run past the actions
  const char* tooLarge;  // it is too large for any file
};
const Number kSourceSizeNumber = {TrNoop("truncated: the source size runs past the actions"),
                            TrNoop("the source size is too large for any file")};
const Number kTargetSizeNumber = {TrNoop("truncated: the target size runs past the actions"),
                            TrNoop("the target size is too large for any file")};
const Number kMetadataSizeNumber = {TrNoop("truncated: the metadata size runs past the actions"),
                              TrNoop("the metadata size is too large for any file")};
const Number kActionNumber = {TrNoop("truncated: the action runs past the actions"),
                        TrNoop("the action is too large for any file")};
const Number kCopyOffsetNumber = {TrNoop("truncated: the copy offset runs past the actions"),
                            TrNoop("the copy offset is too large for any file")};

// Reads one number of the header or the actions, with the failure named
// after what was being read.
bool ReadNumber(const unsigned char** p, const unsigned char* end, uint64_t* value,
                const Number& what, Result* failure) {
  // kTooLarge leaves the switch for the failure below; the other two outcomes return from inside
  // it.
  switch (DecodeNumber(p, end, value)) {
    case NumberRead::kOk:
      return true;
    case NumberRead::kPastEnd:
      *failure = Fail(Status::kTruncated, "%s", Tr(what.runsPast));
      return false;
    case NumberRead::kTooLarge:
      break;
  }
  *failure = Fail(Status::kBadNumber, "%s", Tr(what.tooLarge));
  return false;
}

// The header, and where the actions start and end.
Result ParseHeader(const unsigned char* patch, int patchLength, Header* header,
                   const unsigned char** actions, const unsigned char** actionsEnd) {
  // Must come first: the magic and footer reads below use fixed places that lie inside the patch
  // from this length on.
  if (patchLength < kMinPatchBytes) {
    return Fail(Status::kTooShort, Tr("truncated: %d bytes, fewer than the %d of any patch"),
                patchLength, kMinPatchBytes);
  }
  // Asked before the CRC, so a file of another kind is called that and not a damaged patch.
  if (std::memcmp(patch, kMagic, kMagicBytes) != 0) {
    return Fail(Status::kBadMagic, Tr("not a BPS patch: it does not start with \"BPS1\""));
  }
  const uint32_t patchCrc = GetLe32(patch + patchLength - kPatchCrcFromEnd);
  // Comes before any number is read, so ordinary damage is reported as damage and not as a strange
  // size.
  if (Crc(patch, patchLength - kPatchCrcFromEnd) != patchCrc) {
    return Fail(Status::kPatchCrc, Tr("patch CRC32 mismatch: the patch is damaged"));
  }
  const unsigned char* p = patch + kMagicBytes;
  // Stops short of the footer, so no number, metadata or action can take CRC bytes for its own.
  const unsigned char* end = patch + patchLength - kFooterBytes;
  uint64_t sourceSize = 0, targetSize = 0, metadataSize = 0;
  Result failure;
  // The order is the order in the patch: each call moves p on to the next number, and the first
  // failure skips the rest.
  if (!ReadNumber(&p, end, &sourceSize, kSourceSizeNumber, &failure) ||
      !ReadNumber(&p, end, &targetSize, kTargetSizeNumber, &failure) ||
      !ReadNumber(&p, end, &metadataSize, kMetadataSizeNumber, &failure)) {
    return failure;
  }
  // Compared with the bytes left before p moves, so p never passes end.
  if (metadataSize > static_cast<uint64_t>(end - p)) {
    return Fail(Status::kTruncated, Tr("truncated: the metadata (%llu bytes) runs past the actions"),
                static_cast<unsigned long long>(metadataSize));
  }
  p += metadataSize;
  // The header is filled in once every check has passed; on failure the caller's copy is
  // unchanged. The casts fit, as DecodeNumber allows at most 2^40.
  header->sourceSize = static_cast<int64_t>(sourceSize);
  header->targetSize = static_cast<int64_t>(targetSize);
  header->sourceCrc = GetLe32(patch + patchLength - kSourceCrcFromEnd);
  header->targetCrc = GetLe32(patch + patchLength - kTargetCrcFromEnd);
  *actions = p;
  *actionsEnd = end;
  return Result();
}

}  // namespace

// The actions are located but not run, so kOk here does not mean that they build the target.
Result ReadHeader(const unsigned char* patch, int patchLength, Header* header) {
  const unsigned char* actions = nullptr;
  const unsigned char* end = nullptr;
  return ParseHeader(patch, patchLength, header, &actions, &end);
}

namespace {

// Apply, and with checkCrcs unset Reapply.
Result Build(const unsigned char* patch, int patchLength, const unsigned char* source,
             int sourceLength, unsigned char* out, int capacity, bool checkCrcs) {
  Header header;
  const unsigned char* p = nullptr;
  const unsigned char* end = nullptr;
  Result failure = ParseHeader(patch, patchLength, &header, &p, &end);
  if (failure.status != Status::kOk) return failure;
  // Needed for Reapply as well, which does not compare the source's CRC32.
  if (header.sourceSize != sourceLength) {
    return Fail(Status::kSourceSize, Tr("the patch is for a source of %lld bytes, not %d"),
                static_cast<long long>(header.sourceSize), sourceLength);
  }
  // From here targetSize is at most capacity, so keeping each action inside targetSize keeps it
  // inside out, and the casts to int at the end fit.
  if (header.targetSize > capacity) {
    return Fail(Status::kTargetTooLarge, Tr("the patch makes %lld bytes, more than the %d allowed"),
                static_cast<long long>(header.targetSize), capacity);
  }
  if (checkCrcs && Crc(source, sourceLength) != header.sourceCrc) {
    return Fail(Status::kSourceCrc, Tr("source CRC32 mismatch: the patch is for another source"));
  }

  // All offsets as int64_t: every value is at most kMaxNumber, so sums of
  // two cannot wrap.
  const int64_t targetSize = header.targetSize;
  // The first output bytes of out are finished; output never passes targetSize.
  int64_t output = 0;
  int64_t sourceCursor = 0;
  int64_t targetCursor = 0;
  // Each action takes at least one byte of the patch, so this ends. Actions left over after the
  // target is full fail on the length check, since none is shorter than 1.
  while (p < end) {
    uint64_t command = 0;
    if (!ReadNumber(&p, end, &command, kActionNumber, &failure)) return failure;
    const int kind = static_cast<int>(command & 3);
    // 0x8C holds 12: kind 0 and a stored 3, so a SourceRead of 4 bytes.
    const int64_t length = static_cast<int64_t>(command >> 2) + 1;
    if (length > targetSize - output) {
      return Fail(Status::kWritePastTarget,
                  Tr("an action of %lld bytes at %lld writes past the target's %lld bytes"),
                  static_cast<long long>(length), static_cast<long long>(output),
                  static_cast<long long>(targetSize));
    }
    if (kind == kSourceRead) {
      // A target may be longer than its source, so fitting the target is not enough: 8 bytes at
      // offset 1 need a source of 9.
      if (output + length > sourceLength) {
        return Fail(Status::kReadPastSource,
                    Tr("a SourceRead of %lld bytes at %lld reads past the source's %d bytes"),
                    static_cast<long long>(length), static_cast<long long>(output),
                    sourceLength);
      }
      std::memcpy(out + output, source + output, static_cast<size_t>(length));
    } else if (kind == kTargetRead) {
      if (length > end - p) {
        return Fail(Status::kTruncated, Tr("truncated: a TargetRead of %lld bytes runs past the actions"),
                    static_cast<long long>(length));
      }
      std::memcpy(out + output, p, static_cast<size_t>(length));
      p += length;
    } else {
      uint64_t offset = 0;
      if (!ReadNumber(&p, end, &offset, kCopyOffsetNumber, &failure)) return failure;
      // The low bit is the sign and the rest the distance: 0x91 holds 17, which is 8 backwards.
      const int64_t delta = static_cast<int64_t>(offset >> 1);
      // A reference, so that the move here and the advance after the copy both reach the cursor of
      // this kind and leave the other alone.
      int64_t& cursor = kind == kSourceCopy ? sourceCursor : targetCursor;
      cursor += (offset & 1) != 0 ? -delta : delta;
      if (kind == kSourceCopy) {
        if (cursor < 0 || cursor + length > sourceLength) {
          return Fail(Status::kSourceCopyOutside,
                      Tr("a SourceCopy of %lld bytes from %lld lies outside the source's %d bytes"),
                      static_cast<long long>(length), static_cast<long long>(cursor),
                      sourceLength);
        }
        std::memcpy(out + output, source + cursor, static_cast<size_t>(length));
      } else {
        // Only bytes written already may be read; the copy may then run on
        // into the bytes it writes itself, one at a time.
        if (cursor < 0 || cursor >= output) {
          return Fail(Status::kTargetCopyOutside,
                      Tr("a TargetCopy from %lld lies outside the %lld bytes written"),
                      static_cast<long long>(cursor), static_cast<long long>(output));
        }
        // memcpy does not allow the overlap this needs. With "Z" at 7, output 8 and cursor 7, each
        // step reads the byte written just before it, giving "ZZZZ". The cursor starts below
        // output, so every read stays behind its write and needs no check of its end.
        for (int64_t i = 0; i < length; ++i) out[output + i] = out[cursor + i];
      }
      cursor += length;
    }
    output += length;
  }
  // No action can overshoot, so a difference means the actions ended early.
  if (output != targetSize) {
    return Fail(Status::kShortTarget, Tr("truncated: the actions end after %lld of %lld bytes"),
                static_cast<long long>(output), static_cast<long long>(targetSize));
  }
  if (checkCrcs && Crc(out, static_cast<int>(targetSize)) != header.targetCrc) {
    return Fail(Status::kTargetCrc, Tr("target CRC32 mismatch: the patch did not make its target"));
  }
  Result result;
  result.length = static_cast<int>(targetSize);
  return result;
}

}  // namespace

Result Apply(const unsigned char* patch, int patchLength, const unsigned char* source,
             int sourceLength, unsigned char* out, int capacity) {
  return Build(patch, patchLength, source, sourceLength, out, capacity, true);
}

// A source of the right length but with other bytes is not noticed here, so the caller must pass
// the one Apply accepted.
Result Reapply(const unsigned char* patch, int patchLength, const unsigned char* source,
               int sourceLength, unsigned char* out, int capacity) {
  return Build(patch, patchLength, source, sourceLength, out, capacity, false);
}

}  // namespace bps
