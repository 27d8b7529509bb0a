// Writes a ZIP archive entry by entry into a sink: each entry deflated
// (raw deflate, zlib's default level 6), its CRC32 and sizes in the local header (no data
// descriptor), names flagged UTF-8, version needed 2.0, and every entry
// dated 1980-01-01 00:00, so that the same entries make the same bytes on
// every run and system with the same zlib. No ZIP64: the archive stays
// below 4 GiB and kMaxEntries entries.
//
// Begin, Add for each entry in the order they are to appear, Finish (the
// central directory and the end record). A step after a failure does
// nothing and returns that failure again; Reason() says what it was.
//
// A ZipWriter holds about 1 MB (zlib's memory, the directory and an
// entry's compressed bytes): keep it in static storage.
#ifndef ZELVORIN_PATCH_ZIP_WRITER_H_
#define ZELVORIN_PATCH_ZIP_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "patch/zlib_arena.h"

// Where the archive's bytes go, in order.
class ZipSink {
 public:
  // Appends length bytes; false if they could not all be written (a file
  // sink leaves errno set).
  virtual bool Append(const unsigned char* data, size_t length) = 0;

 protected:
  ~ZipSink() = default;
};

// A sink into the caller's buffer; once a write does not fit, that and
// every later write fail and nothing more is stored. All inline, so that
// callers built with RTTI (the tests, under UBSan) have its type info.
class BufferSink : public ZipSink {
 public:
  BufferSink(unsigned char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  bool Append(const unsigned char* data, size_t length) override {
    if (full_ || length > capacity_ - length_) {
      full_ = true;
      return false;
    }
    if (length > 0) std::memcpy(buffer_ + length_, data, length);
    length_ += length;
    return true;
  }
  size_t length() const { return length_; }
  bool full() const { return full_; }

 private:
  unsigned char* buffer_;
  size_t capacity_;
  size_t length_ = 0;
  bool full_ = false;
};

class ZipWriter {
 public:
  enum class Status {
    kOk,
    kTooManyEntries,  // more than kMaxEntries
    kBadName,         // empty, or longer than kMaxNameBytes
    kTooLarge,        // the archive would reach 4 GiB
    kSinkFailed,      // the sink refused bytes
    kZlibFailed,      // deflate failed (no memory in its arena)
  };
  static constexpr int kMaxEntries = 2048;
  static constexpr int kMaxNameBytes = 255;

  void Begin(ZipSink* sink);
  // Adds an entry named name (UTF-8, '/' between folders) holding length
  // bytes of data.
  Status Add(const char* name, const unsigned char* data, int length);
  Status Finish();

  // After a failure: why, as a sentence fragment.
  const char* Reason() const { return reason_; }

 private:
  struct Entry {
    char name[kMaxNameBytes + 1];
    int nameLength;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;
    uint32_t localOffset;
  };

  Status Fail(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Deflates data, handing each piece to the sink when write is set, else
  // keeping it in kept_ as far as it fits; the compressed size in
  // *compressed.
  Status Deflate(const unsigned char* data, int length, bool write, uint64_t* compressed);
  Status Write(const unsigned char* data, size_t length);

  ZipSink* sink_ = nullptr;
  Status status_ = Status::kOk;
  uint64_t written_ = 0;
  int count_ = 0;
  Entry entries_[kMaxEntries];
  ZlibArena<kDeflateArenaBytes> arena_;
  // Enough for any file of a patch: a .bps, the README or a hash file.
  unsigned char kept_[128 * 1024];
  char reason_[256] = {};
};

#endif  // ZELVORIN_PATCH_ZIP_WRITER_H_
