#include "patch/zip_writer.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/text_writer.h"
#include "common/translation.h"
#include "patch/zip_layout.h"

namespace {

// Offsets and sizes are 32 bits wide without ZIP64.
constexpr uint64_t kMaxOffset = 0xFFFFFFFEu;
constexpr int kDeflateLevel = 6;
constexpr int kMemLevel = 8;
constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr size_t kChunkBytes = 16384;

}  // namespace

// Keeps the pointer for later calls, so the sink must stay valid through Finish. Offsets count
// from zero here, whatever the sink already holds.
void ZipWriter::Begin(ZipSink* sink) {
  sink_ = sink;
  status_ = Status::kOk;
  written_ = 0;
  count_ = 0;
  reason_[0] = '\0';
}

ZipWriter::Status ZipWriter::Fail(Status status, const char* format, ...) {
  status_ = status;
  va_list args;
  va_start(args, format);
  TextWriter(reason_, sizeof reason_).AddV(format, args);  // cut short at a character's edge
  va_end(args);
  return status;
}

ZipWriter::Status ZipWriter::Write(const unsigned char* data, size_t length) {
  if (!sink_->Append(data, length)) return Fail(Status::kSinkFailed, Tr("the archive cannot be written"));
  written_ += length;
  return Status::kOk;
}

ZipWriter::Status ZipWriter::Deflate(const unsigned char* data, int length, bool write,
                                     uint64_t* compressed) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  arena_.Attach(&stream);
  if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kRawWindowBits, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return Fail(Status::kZlibFailed, Tr("zlib cannot start deflating"));
  }
  // zlib's next_in is not const in every version it is built in.
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(length);
  unsigned char chunk[kChunkBytes];
  uint64_t total = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    rc = deflate(&stream, Z_FINISH);
    size_t produced = sizeof chunk - stream.avail_out;
    if (!write && total <= sizeof kept_ && produced <= sizeof kept_ - total)
      std::memcpy(kept_ + total, chunk, produced);
    total += produced;
    if ((rc == Z_OK || rc == Z_STREAM_END) && write && Write(chunk, produced) != Status::kOk) {
      deflateEnd(&stream);
      return status_;
    }
  }
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) return Fail(Status::kZlibFailed, Tr("zlib failed to deflate"));
  *compressed = total;
  return Status::kOk;
}

ZipWriter::Status ZipWriter::Add(const char* name, const unsigned char* data, int length) {
  if (status_ != Status::kOk) return status_;
  if (count_ == kMaxEntries) {
    return Fail(Status::kTooManyEntries, Tr("more than %d entries"), kMaxEntries);
  }
  size_t nameLength = std::strlen(name);
  if (nameLength == 0 || nameLength > kMaxNameBytes) {
    return Fail(Status::kBadName, Tr("an entry name of %lld bytes: 1 to %d are allowed"),
                static_cast<long long>(nameLength), kMaxNameBytes);
  }
  // The size goes in the local header (no data descriptor for readers to
  // trip over), so the data is deflated before it is written: from kept_
  // where it fits, else deflated again as it is written.
  uint64_t compressed = 0;
  if (Deflate(data, length, false, &compressed) != Status::kOk) return status_;
  if (written_ + zip::kLocalHeaderSize + nameLength + compressed > kMaxOffset) {
    return Fail(Status::kTooLarge, Tr("the archive would reach 4 GiB"));
  }
  Entry& entry = entries_[count_];
  std::memcpy(entry.name, name, nameLength + 1);
  entry.nameLength = static_cast<int>(nameLength);
  entry.crc = static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), length > 0 ? data : Z_NULL, static_cast<uInt>(length)));
  entry.compressedSize = static_cast<uint32_t>(compressed);
  entry.size = static_cast<uint32_t>(length);
  entry.localOffset = static_cast<uint32_t>(written_);

  unsigned char header[zip::kLocalHeaderSize];
  zip::PutLe32(header, zip::kLocalSignature);
  zip::PutLe16(header + zip::kLocalVersionOffset, zip::kVersionDeflate);
  zip::PutLe16(header + zip::kLocalFlagsOffset, zip::kFlagUtf8);
  zip::PutLe16(header + zip::kLocalMethodOffset, zip::kMethodDeflated);
  zip::PutLe16(header + zip::kLocalTimeOffset, zip::kDosTime);
  zip::PutLe16(header + zip::kLocalDateOffset, zip::kDosDate);
  zip::PutLe32(header + zip::kLocalCrcOffset, entry.crc);
  zip::PutLe32(header + zip::kLocalCompressedOffset, entry.compressedSize);
  zip::PutLe32(header + zip::kLocalSizeOffset, entry.size);
  zip::PutLe16(header + zip::kLocalNameLengthOffset, entry.nameLength);
  zip::PutLe16(header + zip::kLocalExtraLengthOffset, 0);
  if (Write(header, sizeof header) != Status::kOk ||
      Write(reinterpret_cast<const unsigned char*>(name), nameLength) != Status::kOk ||
      (compressed <= sizeof kept_ ? Write(kept_, static_cast<size_t>(compressed))
                                  : Deflate(data, length, true, &compressed)) != Status::kOk) {
    return status_;
  }
  ++count_;
  return Status::kOk;
}

ZipWriter::Status ZipWriter::Finish() {
  if (status_ != Status::kOk) return status_;
  const uint64_t directoryOffset = written_;
  uint64_t directorySize = 0;
  for (int i = 0; i < count_; ++i) {
    directorySize += zip::kCentralHeaderSize + static_cast<uint64_t>(entries_[i].nameLength);
  }
  if (directoryOffset + directorySize + zip::kEndSize > kMaxOffset) {
    return Fail(Status::kTooLarge, Tr("the archive would reach 4 GiB"));
  }
  for (int i = 0; i < count_; ++i) {
    const Entry& entry = entries_[i];
    unsigned char header[zip::kCentralHeaderSize];
    std::memset(header, 0, sizeof header);  // no extra field, comment or attributes
    zip::PutLe32(header, zip::kCentralSignature);
    zip::PutLe16(header + zip::kCentralMadeByOffset, zip::kVersionDeflate);
    zip::PutLe16(header + zip::kCentralVersionOffset, zip::kVersionDeflate);
    zip::PutLe16(header + zip::kCentralFlagsOffset, zip::kFlagUtf8);
    zip::PutLe16(header + zip::kCentralMethodOffset, zip::kMethodDeflated);
    zip::PutLe16(header + zip::kCentralTimeOffset, zip::kDosTime);
    zip::PutLe16(header + zip::kCentralDateOffset, zip::kDosDate);
    zip::PutLe32(header + zip::kCentralCrcOffset, entry.crc);
    zip::PutLe32(header + zip::kCentralCompressedOffset, entry.compressedSize);
    zip::PutLe32(header + zip::kCentralSizeOffset, entry.size);
    zip::PutLe16(header + zip::kCentralNameLengthOffset, entry.nameLength);
    zip::PutLe32(header + zip::kCentralLocalOffset, entry.localOffset);
    if (Write(header, sizeof header) != Status::kOk ||
        Write(reinterpret_cast<const unsigned char*>(entry.name),
              static_cast<size_t>(entry.nameLength)) != Status::kOk) {
      return status_;
    }
  }
  unsigned char end[zip::kEndSize];
  std::memset(end, 0, sizeof end);  // one disk, no comment
  zip::PutLe32(end, zip::kEndSignature);
  zip::PutLe16(end + zip::kEndDiskEntriesOffset, count_);
  zip::PutLe16(end + zip::kEndEntriesOffset, count_);
  zip::PutLe32(end + zip::kEndDirectorySizeOffset, static_cast<uint32_t>(directorySize));
  zip::PutLe32(end + zip::kEndDirectoryOffset, static_cast<uint32_t>(directoryOffset));
  return Write(end, sizeof end);
}
