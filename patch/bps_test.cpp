// BPS patches: the varint and whole patches pinned byte by byte (worked out
// by hand from the format's description, CRCs by a separate calculator),
// Create's sizes at their limits, and a table of hostile patches, each
// with its one status.
#include "patch/bps.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Stops at the first zero byte, so it suits text and not data that contains zeros.
Bytes B(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Calls zlib directly and not the patch code, so a mistake in that code's own Crc would show up as
// a mismatch.
uint32_t Crc(const Bytes& bytes) {
  return static_cast<uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

// Shifts the bytes out lowest first, which gives the same order on any machine.
void Append32(Bytes* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// body (magic to the last action) with the footer a patch from source to
// target has: their CRCs, then the CRC of all before it.
Bytes Finish(Bytes body, const Bytes& source, const Bytes& target) {
  // The order counts: the third CRC is taken over a body that already holds the first two.
  Append32(&body, Crc(source));
  Append32(&body, Crc(target));
  Append32(&body, Crc(body));
  return body;
}

// --- The varint ---

struct NumberCase {
  uint64_t value;
  Bytes bytes;
};
// Each length's first and last value: the "+1 shift" moves every boundary
// off the powers of 128.
const NumberCase kNumbers[] = {
    {0, {0x80}},
    {1, {0x81}},
    {127, {0xFF}},
    {128, {0x00, 0x80}},
    {129, {0x01, 0x80}},
    {16511, {0x7F, 0xFF}},
    {16512, {0x00, 0x00, 0x80}},
    {65536, {0x00, 0x7F, 0x82}},
    {2113663, {0x7F, 0x7F, 0xFF}},
    {2113664, {0x00, 0x00, 0x00, 0x80}},
    {uint64_t{1} << 40, {0x00, 0x7F, 0x7E, 0x7E, 0x7E, 0x9E}},
};

// Comparing whole vectors checks the number of bytes along with their values.
TEST(BpsNumberTest, EncodesKnownAnswers) {
  for (const NumberCase& t : kNumbers) {
    SCOPED_TRACE(t.value);
    unsigned char out[10];
    int n = bps::EncodeNumber(t.value, out);
    EXPECT_EQ(t.bytes, Bytes(out, out + n));
  }
}

TEST(BpsNumberTest, DecodesKnownAnswers) {
  for (const NumberCase& t : kNumbers) {
    SCOPED_TRACE(t.value);
    Bytes bytes = t.bytes;
    // The high bit of 0x55 is clear, so a decoder that went one byte too far would run into the
    // end and fail instead of returning kOk.
    bytes.push_back(0x55);  // what follows is not read
    const unsigned char* p = bytes.data();
    uint64_t value = 0;
    ASSERT_EQ(bps::NumberRead::kOk, bps::DecodeNumber(&p, bytes.data() + bytes.size(), &value));
    EXPECT_EQ(t.value, value);
    // The pointer has to stop right after the number, because the patch reader takes its next
    // field from there.
    EXPECT_EQ(bytes.data() + t.bytes.size(), p);
  }
}

// The last row of the table shows that 2^40 itself is accepted; only the first byte differs here,
// which pins the limit to the exact value.
TEST(BpsNumberTest, RefusesOneAboveTheLargest) {
  Bytes bytes = {0x01, 0x7F, 0x7E, 0x7E, 0x7E, 0x9E};  // 2^40 + 1
  const unsigned char* p = bytes.data();
  uint64_t value = 0;
  EXPECT_EQ(bps::NumberRead::kTooLarge, bps::DecodeNumber(&p, bytes.data() + 6, &value));
}

// Sixty-four bytes of seven bits are far more than a uint64_t holds. kTooLarge shows that the size
// check ends the loop early, at the sixth byte; kPastEnd would mean that all 64 had been read.
TEST(BpsNumberTest, RefusesAnEndlessNumberWithoutOverflow) {
  Bytes bytes(64, 0x7F);  // never a last byte; grows past any bound
  const unsigned char* p = bytes.data();
  uint64_t value = 0;
  EXPECT_EQ(bps::NumberRead::kTooLarge, bps::DecodeNumber(&p, bytes.data() + 64, &value));
}

TEST(BpsNumberTest, ANumberEndingAtTheEndIsRead) {
  Bytes bytes = {0x00, 0x80};
  const unsigned char* p = bytes.data();
  uint64_t value = 0;
  EXPECT_EQ(bps::NumberRead::kOk, bps::DecodeNumber(&p, bytes.data() + 2, &value));
  // The first call moved p, so it is set back. Cutting the end to one byte leaves 0x00, whose
  // clear high bit asks for another byte.
  p = bytes.data();
  EXPECT_EQ(bps::NumberRead::kPastEnd, bps::DecodeNumber(&p, bytes.data() + 1, &value));
  EXPECT_EQ(bytes.data(), p);  // not moved on failure
}

// --- Create: known answers ---

struct CreateCase {
  // source and target are plain strings, while patch is the complete expected file with its
  // footer.
  const char* what;
  const char* source;
  const char* target;
  Bytes patch;
};
// The rows sit on both sides of the shortest run worth a SourceRead: 2 and 3 equal bytes are
// carried along, 4 and 5 are not. The action bytes follow from (length - 1) << 2 | kind: 0x95 is
// 21, a TargetRead of 6; 0x8C is 12, a SourceRead of 4; 0x90 is 16, a SourceRead of 5. The last
// row has no actions and is 19 bytes long, which is kMinPatchBytes.
const CreateCase kCreated[] = {
    {"runs of 2 and 3 equal bytes stay in one TargetRead", "abcdef", "abXdef",
     {0x42, 0x50, 0x53, 0x31, 0x86, 0x86, 0x80,  // BPS1, 6, 6, no metadata
      0x95, 0x61, 0x62, 0x58, 0x64, 0x65, 0x66,  // TargetRead 6 "abXdef"
      0xEF, 0x39, 0x8E, 0x4B, 0x4F, 0x46, 0xA4, 0x6C, 0x49, 0x4C, 0x9C, 0x5B}},
    {"runs of 4 and 5 equal bytes are SourceReads", "abcdefghij", "abcdXfghij",
     {0x42, 0x50, 0x53, 0x31, 0x8A, 0x8A, 0x80,
      0x8C,        // SourceRead 4
      0x81, 0x58,  // TargetRead 1 "X"
      0x90,        // SourceRead 5
      0x3A, 0x70, 0x81, 0x39, 0x49, 0x64, 0x65, 0x81, 0xC5, 0x77, 0x7A, 0xF0}},
    {"a longer target", "abcd", "abcdef",
     {0x42, 0x50, 0x53, 0x31, 0x84, 0x86, 0x80,
      0x8C,              // SourceRead 4
      0x85, 0x65, 0x66,  // TargetRead 2 "ef"
      0x11, 0xCD, 0x82, 0xED, 0xEF, 0x39, 0x8E, 0x4B, 0x63, 0x3F, 0xC4, 0x2A}},
    {"empty to empty: the shortest patch", "", "",
     {0x42, 0x50, 0x53, 0x31, 0x80, 0x80, 0x80,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x93, 0x1F, 0xD8, 0x5E}},
};

// Compares every byte, footer included, so a change in how Create splits its runs fails here even
// if the patch would still apply. The longest row takes 26 of the 64 bytes.
TEST(BpsCreateTest, KnownAnswers) {
  for (const CreateCase& t : kCreated) {
    SCOPED_TRACE(t.what);
    Bytes source = B(t.source), target = B(t.target);
    unsigned char out[64];
    bps::Result r = bps::Create(source.data(), static_cast<int>(source.size()), target.data(),
                                static_cast<int>(target.size()), out, sizeof out);
    ASSERT_EQ(bps::Status::kOk, r.status) << r.reason;
    EXPECT_EQ(t.patch, Bytes(out, out + r.length));
  }
}

// Applies the bytes of the table and not what Create returned, so a mistake shared by both
// directions cannot cancel itself out.
TEST(BpsApplyTest, KnownAnswersGiveTheirTargets) {
  for (const CreateCase& t : kCreated) {
    SCOPED_TRACE(t.what);
    Bytes source = B(t.source);
    unsigned char out[16];
    bps::Result r = bps::Apply(t.patch.data(), static_cast<int>(t.patch.size()), source.data(),
                               static_cast<int>(source.size()), out, sizeof out);
    ASSERT_EQ(bps::Status::kOk, r.status) << r.reason;
    EXPECT_EQ(std::string(t.target), std::string(out, out + r.length));
  }
}

// SourceCopy forwards and back, a TargetRead, a TargetCopy running into its
// own output (a run of "Z") and one back to the start; 3 bytes of metadata.
const Bytes kCopies = {
    0x42, 0x50, 0x53, 0x31, 0x88, 0x8F,  // BPS1, source 8, target 15
    0x83, 0x78, 0x79, 0x7A,              // metadata "xyz"
    0x8E, 0x88,                          // SourceCopy 4 from +4: "EFGH"
    0x8A, 0x91,                          // SourceCopy 3 from -8 (cursor 8 -> 0): "ABC"
    0x81, 0x5A,                          // TargetRead 1 "Z"
    0x8F, 0x8E,                          // TargetCopy 4 from +7: "ZZZZ"
    0x8B, 0x97,                          // TargetCopy 3 from -11 (cursor 11 -> 0): "EFG"
    0x1C, 0xB6, 0xDC, 0x68, 0x8A, 0x3B, 0x5C, 0x0B, 0xEA, 0x87, 0x0E, 0xBD};

// The cursors have to last from one action to the next. The first SourceCopy goes to 4 and leaves
// its cursor at 8, which is why the second can step back 8 to reach "ABC". The first TargetCopy
// reads from 7 while writing at 8, so it repeats the "Z", and leaves its own cursor at 11 for the
// step back to 0. The lengths 4, 3, 1, 4 and 3 add up to the 15 bytes of out.
TEST(BpsApplyTest, CopiesBothWaysAndOverlapping) {
  Bytes source = B("ABCDEFGH");
  unsigned char out[15];
  bps::Result r = bps::Apply(kCopies.data(), static_cast<int>(kCopies.size()), source.data(), 8,
                             out, sizeof out);
  ASSERT_EQ(bps::Status::kOk, r.status) << r.reason;
  EXPECT_EQ("EFGHABCZZZZZEFG", std::string(out, out + r.length));
}

// A capacity equal to the target size is enough; one byte less is refused from the header, before
// any action runs.
TEST(BpsApplyTest, TargetExactlyTheCapacity) {
  Bytes source = B("ABCDEFGH");
  unsigned char out[15];
  EXPECT_EQ(bps::Status::kOk,
            bps::Apply(kCopies.data(), static_cast<int>(kCopies.size()), source.data(), 8, out, 15)
                .status);
  bps::Result r =
      bps::Apply(kCopies.data(), static_cast<int>(kCopies.size()), source.data(), 8, out, 14);
  EXPECT_EQ(bps::Status::kTargetTooLarge, r.status);
  // The reason is compared with the English sentence, as in the tests below, so these checks need
  // Tr to return its text unchanged.
  EXPECT_STREQ("the patch makes 15 bytes, more than the 14 allowed", r.reason);
}

TEST(BpsHeaderTest, ReadsSizesAndCrcs) {
  bps::Header header;
  ASSERT_EQ(bps::Status::kOk,
            bps::ReadHeader(kCopies.data(), static_cast<int>(kCopies.size()), &header).status);
  EXPECT_EQ(8, header.sourceSize);
  EXPECT_EQ(15, header.targetSize);
  // The footer stores 1C B6 DC 68, lowest byte first.
  EXPECT_EQ(0x68DCB61Cu, header.sourceCrc);
  EXPECT_EQ(0x0B5C3B8Au, header.targetCrc);
}

// --- Create: sizes ---

Bytes Pattern(int length, unsigned seed) {
  // Repeatable filler from a linear congruential generator: the same seed gives the same bytes,
  // and a shorter result is the start of a longer one. Bits 16 to 23 are taken because the lowest
  // bits of such a generator repeat after few steps. The unsigned arithmetic may wrap.
  Bytes bytes(static_cast<size_t>(length));
  for (unsigned char& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<unsigned char>(seed >> 16);
  }
  return bytes;
}

// Creates, checks the size bound, applies, and gives the patch.
Bytes RoundTrip(const Bytes& source, const Bytes& target) {
  // The buffer is exactly CreateBound long, so a patch that went over the bound would fail here
  // with kBufferTooSmall.
  Bytes patch(static_cast<size_t>(bps::CreateBound(static_cast<int>(target.size()))));
  bps::Result r = bps::Create(source.data(), static_cast<int>(source.size()), target.data(),
                              static_cast<int>(target.size()), patch.data(),
                              static_cast<int>(patch.size()));
  // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void.
  EXPECT_EQ(bps::Status::kOk, r.status) << r.reason;
  patch.resize(static_cast<size_t>(r.length));
  // One byte more than needed: an empty target still gets a real buffer, and the length has to
  // come from the patch and not from the capacity.
  Bytes out(target.size() + 1);
  bps::Result applied = bps::Apply(patch.data(), r.length, source.data(),
                                   static_cast<int>(source.size()), out.data(),
                                   static_cast<int>(out.size()));
  EXPECT_EQ(bps::Status::kOk, applied.status) << applied.reason;
  // Cut to the reported length first, so the comparison catches a wrong length as well as wrong
  // bytes.
  out.resize(static_cast<size_t>(applied.length));
  EXPECT_EQ(target, out);
  return patch;
}

TEST(BpsCreateTest, AFiveByteEditOfSixteenKilobytesIsSmall) {
  Bytes source = Pattern(16384, 1);
  Bytes target = source;
  // The edits fall at 7000, 7003, 7006, 7009 and 7012. The two equal bytes between them are too
  // few for a SourceRead, so they share one TargetRead of 13 bytes between two long SourceReads,
  // and the patch comes to 41 bytes.
  for (int i = 0; i < 5; ++i) target[static_cast<size_t>(7000 + 3 * i)] ^= 0x5A;
  EXPECT_LE(RoundTrip(source, target).size(), 100u);
}

// No byte matches, so the target becomes one TargetRead: 4 bytes of magic, 5 of sizes, 3 for the
// action and 12 of footer make 24 on top of the 16384.
TEST(BpsCreateTest, EveryByteChangedStaysNearItsSize) {
  Bytes source = Pattern(16384, 2);
  Bytes target = source;
  for (unsigned char& b : target) b ^= 0xFF;
  EXPECT_LE(RoundTrip(source, target).size(), 16384u + 32u);
}

// One byte changed anywhere in the first words, to another of the
// values around it: Create compares a word at a time, and no edit goes
// unseen, in zeros or where the source repeats word after word.
TEST(BpsCreateTest, AnEditAtEveryOffsetOfAWordIsSeen) {
  // In the second source every word is the same as the next, so a comparison that looked at the
  // wrong word would still find it equal. Offsets 0 to 23 cover each byte of the first three
  // words.
  for (const Bytes& source : {Bytes(32, 0), B("ABCDEFGHABCDEFGHABCDEFGHABCDEFGH")}) {
    for (size_t at = 0; at < 24; ++at) {
      // The literal is in two parts because A to F are hex digits and would otherwise be read as
      // part of the \xFF escape.
      for (unsigned char value : B("\xFF" "ABCDEFGH")) {
        // Writing the value that is already there would be no edit.
        if (value == source[at]) continue;
        SCOPED_TRACE(std::to_string(at) + " to " + std::to_string(value));
        Bytes target = source;
        target[at] = value;
        // An edit that Create missed would be copied from the source, and Apply would then report
        // a target CRC32 mismatch.
        RoundTrip(source, target);
      }
    }
  }
}

// The worst case for SourceReads: equal runs just long enough to take.
TEST(BpsCreateTest, AlternatingRunsStayWithinTheBound) {
  // Runs of 1 and 3 stay inside a TargetRead; 4 is the shortest that becomes a SourceRead, and 5
  // lies just above it.
  for (int run : {1, 3, 4, 5}) {
    SCOPED_TRACE(run);
    Bytes source = Pattern(bps::kMaxCreateBytes, 3);
    Bytes target = source;
    // Changes one byte and then leaves run bytes equal. At a run of 4, each group of five target
    // bytes costs three in the patch: two for a TargetRead of 1 and one for the SourceRead.
    for (size_t i = 0; i < target.size(); i += static_cast<size_t>(run) + 1) target[i] ^= 1;
    RoundTrip(source, target);  // checks the bound by its buffer
  }
}

// Equal seeds make the shorter file the start of the longer. The first pair therefore needs one
// SourceRead of 100, and the second a SourceRead of 100 followed by a TargetRead of 200. The last
// two pairs have an empty file on one side, whose vector may hand over a null pointer with length
// 0.
TEST(BpsCreateTest, SourceAndTargetOfDifferentLengths) {
  RoundTrip(Pattern(300, 4), Pattern(100, 4));
  RoundTrip(Pattern(100, 5), Pattern(300, 5));
  RoundTrip(Bytes(), Pattern(50, 6));
  RoundTrip(Pattern(50, 6), Bytes());
}

// Sizes of 65536 take three bytes each, as does the action for a TargetRead of the whole file.
// Such a patch is 26 bytes longer than its target, which CreateBound's 32 still covers.
TEST(BpsCreateTest, LargestFilesAccepted) {
  Bytes source = Pattern(bps::kMaxCreateBytes, 7);
  RoundTrip(source, Pattern(bps::kMaxCreateBytes, 8));
}

// Each call goes one byte over on one side while the other file is small, so the status tells
// which limit was hit. The refusal comes before anything is written, so a short out will do.
TEST(BpsCreateTest, OneByteTooLargeRefused) {
  Bytes big(bps::kMaxCreateBytes + 1), small(10);
  unsigned char out[256];
  bps::Result r = bps::Create(big.data(), bps::kMaxCreateBytes + 1, small.data(), 10, out, 256);
  EXPECT_EQ(bps::Status::kSourceTooLarge, r.status);
  EXPECT_STREQ("the source is 65537 bytes, more than the 65536 allowed", r.reason);
  r = bps::Create(small.data(), 10, big.data(), bps::kMaxCreateBytes + 1, out, 256);
  EXPECT_EQ(bps::Status::kTargetTooLarge, r.status);
  EXPECT_STREQ("the target is 65537 bytes, more than the 65536 allowed", r.reason);
}

TEST(BpsCreateTest, BufferOfExactlyThePatchSize) {
  Bytes source = B("abcdefghij"), target = B("abcdXfghij");
  unsigned char out[23];
  EXPECT_EQ(bps::Status::kOk, bps::Create(source.data(), 10, target.data(), 10, out, 23).status);
  // Each capacity runs out somewhere else: 22 leaves three bytes for the patch CRC's four, 19 ends
  // right before that CRC, 4 holds the magic alone and 0 nothing.
  for (int capacity : {22, 19, 4, 0}) {
    SCOPED_TRACE(capacity);
    bps::Result r = bps::Create(source.data(), 10, target.data(), 10, out, capacity);
    EXPECT_EQ(bps::Status::kBufferTooSmall, r.status);
  }
}

// --- Apply: hostile patches, one fault each ---

const Bytes kAbc = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};

// BPS1, source 8, the given target size, no metadata, then actions.
Bytes Body(int targetSize, Bytes actions) {
  // Neither the size nor the actions are checked against each other, so rows can ask for targets
  // that their actions do not build.
  unsigned char size[10];
  Bytes body = {'B', 'P', 'S', '1', 0x88};
  // One byte at a time: g++ 12 warns of an insert from an array (a false alarm).
  for (int i = 0, n = bps::EncodeNumber(static_cast<uint64_t>(targetSize), size); i < n; ++i)
    body.push_back(size[i]);
  body.push_back(0x80);
  body.insert(body.end(), actions.begin(), actions.end());
  return body;
}

// reason is the whole sentence, numbers included, so the values reported are tested along with the
// status.
struct HostileCase {
  const char* what;
  Bytes patch;
  bps::Status status;
  const char* reason;
};

// Most rows go through Finish, which gives them a correct patch CRC; without it they would all
// stop at that check and never reach the fault they are named for.
std::vector<HostileCase> HostileCases() {
  const Bytes target3 = {'A', 'B', 'C'};
  Bytes flipped = Finish(Body(3, {0x88}), kAbc, target3);
  // Four bytes of magic, two sizes and the metadata size come first, so index 7 is the single
  // action byte.
  flipped[7] ^= 0x01;  // an action byte, patch CRC left as it was
  // Put together by hand because Finish would store the right target CRC. One bit of that CRC is
  // flipped before the patch CRC is taken over it, so the patch reads as undamaged and builds
  // "ABC", and just the final comparison fails.
  Bytes wrongTarget = Body(3, {0x88});
  Append32(&wrongTarget, Crc(kAbc));
  Append32(&wrongTarget, Crc(target3) ^ 1);
  Append32(&wrongTarget, Crc(wrongTarget));
  // The copy rows follow from the signed offsets. 0x83 holds 3, so one backwards, to -1. 0x8C
  // holds 12, so six forwards, where 3 bytes would need a source of 9. 0x82 holds 2, so one
  // forwards, onto the very byte that is to be written next. For the row with another source,
  // "ABCDEFGX" has the right length, so its size passes and its CRC32 does not.
  return {
      {"18 bytes", Bytes(18, 0x80), bps::Status::kTooShort,
       "truncated: 18 bytes, fewer than the 19 of any patch"},
      {"magic", Finish({'B', 'P', 'S', '2', 0x88, 0x80, 0x80}, kAbc, {}), bps::Status::kBadMagic,
       "not a BPS patch: it does not start with \"BPS1\""},
      {"patch CRC", flipped, bps::Status::kPatchCrc, "patch CRC32 mismatch: the patch is damaged"},
      {"source size runs into the footer", Finish({'B', 'P', 'S', '1', 0x08, 0x08, 0x08}, kAbc, {}),
       bps::Status::kTruncated, "truncated: the source size runs past the actions"},
      {"target size too large",
       Finish({'B', 'P', 'S', '1', 0x88, 0x01, 0x7F, 0x7E, 0x7E, 0x7E, 0x9E, 0x80}, kAbc, {}),
       bps::Status::kBadNumber, "the target size is too large for any file"},
      {"metadata past the actions", Finish({'B', 'P', 'S', '1', 0x88, 0x80, 0x84, 1, 2, 3}, kAbc, {}),
       bps::Status::kTruncated, "truncated: the metadata (4 bytes) runs past the actions"},
      {"source of 9 bytes", Finish({'B', 'P', 'S', '1', 0x89, 0x80, 0x80}, kAbc, {}),
       bps::Status::kSourceSize, "the patch is for a source of 9 bytes, not 8"},
      {"another source", Finish(Body(0, {}), B("ABCDEFGX"), {}), bps::Status::kSourceCrc,
       "source CRC32 mismatch: the patch is for another source"},
      {"action past the target", Finish(Body(3, {0x88, 0x80}), kAbc, target3),
       bps::Status::kWritePastTarget, "an action of 1 bytes at 3 writes past the target's 3 bytes"},
      {"one byte longer than the target", Finish(Body(3, {0x8C}), kAbc, target3),
       bps::Status::kWritePastTarget, "an action of 4 bytes at 0 writes past the target's 3 bytes"},
      {"SourceRead past the source", Finish(Body(9, {0x81, 'x', 0x9C}), kAbc, {}),
       bps::Status::kReadPastSource,
       "a SourceRead of 8 bytes at 1 reads past the source's 8 bytes"},
      {"TargetRead past the actions", Finish(Body(3, {0x89, 'A', 'B'}), kAbc, target3),
       bps::Status::kTruncated, "truncated: a TargetRead of 3 bytes runs past the actions"},
      {"copy offset runs into the footer", Finish(Body(3, {0x8A, 0x00}), kAbc, target3),
       bps::Status::kTruncated, "truncated: the copy offset runs past the actions"},
      {"action runs into the footer", Finish(Body(3, {0x00}), kAbc, target3),
       bps::Status::kTruncated, "truncated: the action runs past the actions"},
      {"SourceCopy before the source", Finish(Body(3, {0x8A, 0x83}), kAbc, target3),
       bps::Status::kSourceCopyOutside,
       "a SourceCopy of 3 bytes from -1 lies outside the source's 8 bytes"},
      {"SourceCopy one past the source", Finish(Body(3, {0x8A, 0x8C}), kAbc, target3),
       bps::Status::kSourceCopyOutside,
       "a SourceCopy of 3 bytes from 6 lies outside the source's 8 bytes"},
      {"TargetCopy before anything is written", Finish(Body(3, {0x8B, 0x80}), kAbc, target3),
       bps::Status::kTargetCopyOutside, "a TargetCopy from 0 lies outside the 0 bytes written"},
      {"TargetCopy of the byte being written", Finish(Body(3, {0x81, 'A', 0x87, 0x82}), kAbc, target3),
       bps::Status::kTargetCopyOutside, "a TargetCopy from 1 lies outside the 1 bytes written"},
      {"TargetCopy before the target", Finish(Body(3, {0x81, 'A', 0x87, 0x83}), kAbc, target3),
       bps::Status::kTargetCopyOutside, "a TargetCopy from -1 lies outside the 1 bytes written"},
      {"actions end early", Finish(Body(3, {0x84}), kAbc, target3), bps::Status::kShortTarget,
       "truncated: the actions end after 2 of 3 bytes"},
      {"target CRC", wrongTarget, bps::Status::kTargetCrc,
       "target CRC32 mismatch: the patch did not make its target"},
  };
}

TEST(BpsApplyTest, HostilePatches) {
  for (const HostileCase& t : HostileCases()) {
    SCOPED_TRACE(t.what);
    unsigned char out[16];
    bps::Result r = bps::Apply(t.patch.data(), static_cast<int>(t.patch.size()), kAbc.data(),
                               static_cast<int>(kAbc.size()), out, sizeof out);
    // EXPECT, so that one failing row does not hide the rows after it.
    EXPECT_EQ(t.status, r.status) << r.reason;
    EXPECT_STREQ(t.reason, r.reason);
  }
}

// Reapply refuses each hostile row as Apply does, but for the CRC32s of
// the source and the target, which it takes as checked before: the
// patch builds, as far as its actions go.
TEST(BpsApplyTest, ReapplyChecksAllButTheSourceAndTargetCrcs) {
  for (const HostileCase& t : HostileCases()) {
    SCOPED_TRACE(t.what);
    // These two rows have good actions and wrong CRCs, so Reapply has to finish them with kOk and
    // an empty reason.
    const bool built = t.status == bps::Status::kSourceCrc || t.status == bps::Status::kTargetCrc;
    unsigned char out[16];
    bps::Result r = bps::Reapply(t.patch.data(), static_cast<int>(t.patch.size()), kAbc.data(),
                                 static_cast<int>(kAbc.size()), out, sizeof out);
    EXPECT_EQ(built ? bps::Status::kOk : t.status, r.status) << r.reason;
    EXPECT_STREQ(built ? "" : t.reason, r.reason);
  }
  // A good patch has to give the same 15 bytes as it does through Apply.
  Bytes source = B("ABCDEFGH");
  unsigned char out[15];
  bps::Result r = bps::Reapply(kCopies.data(), static_cast<int>(kCopies.size()), source.data(), 8,
                               out, sizeof out);
  ASSERT_EQ(bps::Status::kOk, r.status) << r.reason;
  EXPECT_EQ("EFGHABCZZZZZEFG", std::string(out, out + r.length));
}

// The edges of the hostile rows above, just inside: each is a good patch.
TEST(BpsApplyTest, EdgesOfTheHostileRows) {
  struct Good {
    const char* what;
    Bytes actions;
    int targetSize;
    const char* target;
  };
  // Each row stays just inside a limit. 0x8A 0x8A copies 3 bytes from 5, ending exactly at 8. In
  // the "BAB" row the first copy takes "B" from 1 and leaves the cursor at 2, so 0x85, two
  // backwards, lands on 0. The "ABBA" row does the same with the target cursor. In the "AAA" row
  // the cursor is still 0 with one byte written, the nearest a TargetCopy may start.
  const Good kGood[] = {
      {"SourceRead to the source's last byte", {0x9C}, 8, "ABCDEFGH"},
      {"SourceCopy of the source's last 3 bytes", {0x8A, 0x8A}, 3, "FGH"},
      {"SourceCopy back to the first byte", {0x82, 0x82, 0x86, 0x85}, 3, "BAB"},
      {"TargetCopy of the byte before", {0x81, 'A', 0x87, 0x80}, 3, "AAA"},
      {"TargetCopy backwards to 0", {0x85, 'A', 'B', 0x83, 0x82, 0x83, 0x85}, 4, "ABBA"},
      {"a patch that fills the target exactly", {0x88}, 3, "ABC"},
  };
  for (const Good& t : kGood) {
    SCOPED_TRACE(t.what);
    // The expected text supplies the target CRC, so kOk already means that the bytes are right;
    // the comparison below shows which ones differ when they are not.
    Bytes patch = Finish(Body(t.targetSize, t.actions), kAbc, B(t.target));
    unsigned char out[16];
    bps::Result r = bps::Apply(patch.data(), static_cast<int>(patch.size()), kAbc.data(), 8, out,
                               sizeof out);
    ASSERT_EQ(bps::Status::kOk, r.status) << r.reason;
    EXPECT_EQ(std::string(t.target), std::string(out, out + r.length));
  }
}

// Lengths below 19 are too short for any patch. From 19 to 31 the last four bytes are no longer
// the patch's own CRC32. The full 32 bytes are left out, since they make a good patch.
TEST(BpsApplyTest, TruncatedAtEveryLengthIsRefused) {
  Bytes source = B("ABCDEFGH");
  for (size_t n = 0; n < kCopies.size(); ++n) {
    SCOPED_TRACE(n);
    unsigned char out[15];
    // The exact status is left open; what counts is that no shortened patch is accepted.
    EXPECT_NE(bps::Status::kOk,
              bps::Apply(kCopies.data(), static_cast<int>(n), source.data(), 8, out, 15).status);
  }
}

}  // namespace
