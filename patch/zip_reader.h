// Reads a ZIP archive held in memory: Open finds the end record and checks
// the central directory; Extract checks one entry's local header and data
// and copies or inflates it into the caller's buffer, never past the size
// the directory declares nor past the buffer. Every offset, size and count
// is checked against the archive's bytes before it is used, so any bytes
// at all are refused or read, in time proportional to their length.
//
// Read: stored (0) and deflated (8) entries, with or without a data
// descriptor (with or without its signature), an archive comment.
// Refused: ZIP64, archives on more than one disk, encrypted entries, other
// methods, and anything inconsistent. Each refusal is a status with its
// reason in Reason(); names in reasons are shown with control bytes as '?'.
//
// A ZipReader holds about 200 KB (the entries and zlib's memory): keep it
// in static storage. The archive's bytes must outlive it.
#ifndef ZELVORIN_PATCH_ZIP_READER_H_
#define ZELVORIN_PATCH_ZIP_READER_H_

#include <cstdint>

#include "patch/zlib_arena.h"

class ZipReader {
 public:
  enum class Status {
    kOk,
    kNotZip,          // no end record: not an archive, or cut short
    kMultiDisk,       // split over disks
    kZip64,           // fields moved to ZIP64 records
    kTooManyEntries,  // more than kMaxEntries
    kBadDirectory,    // the directory or an offset in it lies outside the archive or is damaged
    kBadName,         // an empty name, one longer than kMaxNameBytes, or one holding a NUL
    kEncrypted,
    kUnknownMethod,   // neither stored nor deflated
    kTooLarge,        // larger than the caller's buffer
    kBadLocalHeader,  // missing, or it disagrees with the directory
    kNameMismatch,    // the local header's name is not the directory's
    kBadDescriptor,   // a data descriptor missing or disagreeing with the directory
    kBadData,         // deflated data damaged or cut short
    kSizeMismatch,    // the data gives more or fewer bytes than declared
    kCrc,             // the bytes' CRC32 is not the declared one
    kZlibFailed,      // inflate could not start
  };
  static constexpr int kMaxEntries = 4096;
  static constexpr int kMaxNameBytes = 255;

  struct Entry {
    const unsigned char* name;  // in the archive's bytes; not NUL-terminated
    int nameLength;
    int flags;
    int method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;  // uncompressed, as the directory declares it
    uint32_t localOffset;
  };

  // Checks the archive's end record and central directory.
  Status Open(const unsigned char* data, int64_t length);

  // After a successful Open: the entries, in the directory's order.
  int Count() const { return count_; }
  const Entry& At(int index) const { return entries_[index]; }
  // The first entry of exactly that name, or -1.
  int Find(const char* name) const;

  // Copies or inflates entry index into buffer (capacity bytes) and checks
  // its CRC32; *length is its size. kTooLarge, before reading anything,
  // if the declared size exceeds capacity.
  Status Extract(int index, unsigned char* buffer, int capacity, int* length);

  // After a failure: why, as a sentence fragment.
  const char* Reason() const { return reason_; }

 private:
  Status Fail(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The entry's name for messages: printable, cut short at 80 bytes.
  const char* Shown(const Entry& entry);
  // Where entry's data starts, once its local header is checked.
  Status CheckLocalHeader(const Entry& entry, int64_t* dataStart);
  Status CheckDescriptor(const Entry& entry, int64_t dataEnd);
  Status Inflate(const Entry& entry, const unsigned char* in, unsigned char* out);

  const unsigned char* data_ = nullptr;
  int64_t length_ = 0;
  int64_t directoryOffset_ = 0;  // the entries' data ends here
  int count_ = 0;
  Entry entries_[kMaxEntries];
  ZlibArena<kInflateArenaBytes> arena_;
  // Messages show a name's first kShownNameBytes bytes, each escaped at
  // worst, then "...".
  static constexpr int kShownNameBytes = 80;
  char shown_[4 * kShownNameBytes + 4] = {};
  char reason_[512] = {};
};

#endif  // ZELVORIN_PATCH_ZIP_READER_H_
