/*
 * Turns a block of bytes into a table of archive entries, then hands out one entry's contents at a
 * time. Open fills entries_, count_ and directoryOffset_ and has to succeed before an entry is
 * extracted. Extract then runs CheckLocalHeader, CheckDescriptor where the flag asks for it, a
 * copy or Inflate, and last the CRC32 of the result. directoryOffset_ is the shared upper bound
 * for reads of entry data. A refusal goes out through Fail, which replaces the text in reason_.
 */
#include "patch/zip_reader.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/shown_name.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "patch/zip_layout.h"

namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr uint32_t kAllOnes16 = 0xFFFF;
constexpr uint32_t kAllOnes32 = 0xFFFFFFFFu;


// For length 0 zlib gets Z_NULL and returns its starting value 0, which is also the CRC32 of no
// bytes, so an empty entry needs no valid buffer.
uint32_t Crc(const unsigned char* data, uint32_t length) {
  return static_cast<uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), length > 0 ? data : Z_NULL, static_cast<uInt>(length)));
}

}  // namespace

ZipReader::Status ZipReader::Fail(Status status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TextWriter(reason_, sizeof reason_).AddV(format, args);  // cut short at a character's edge
  va_end(args);
  return status;
}

// The result lives in shown_ until the next call, so one message can hold one shown name. It is a
// different array from reason_, which Fail writes while it reads this one.
const char* ZipReader::Shown(const Entry& entry) {
  TextWriter writer(shown_, sizeof shown_);
  AddShownName(&writer, entry.name, entry.nameLength, kShownNameBytes);
  return shown_;
}

ZipReader::Status ZipReader::Open(const unsigned char* data, int64_t length) {
  data_ = data;
  length_ = length;
  count_ = 0;
  reason_[0] = '\0';

  // The end record: the last signature from which the comment length
  // reaches the file's end exactly.
  int64_t end = -1;
  // With fewer than kEndSize bytes p starts negative, below this limit, and the loop never runs.
  const int64_t lowest = length > zip::kEndSearchBytes ? length - zip::kEndSearchBytes : 0;
  for (int64_t p = length - zip::kEndSize; p >= lowest; --p) {
    if (zip::GetLe32(data + p) == zip::kEndSignature &&
        p + zip::kEndSize + zip::GetLe16(data + p + zip::kEndCommentLengthOffset) == length) {
      end = p;
      break;
    }
  }
  if (end < 0) {
    return Fail(Status::kNotZip, Tr("not a ZIP archive, or cut short: it has no end record"));
  }
  const unsigned char* record = data + end;
  const uint32_t entries = static_cast<uint32_t>(zip::GetLe16(record + zip::kEndEntriesOffset));
  const uint32_t directorySize = zip::GetLe32(record + zip::kEndDirectorySizeOffset);
  const uint32_t directoryOffset = zip::GetLe32(record + zip::kEndDirectoryOffset);
  // The locator would sit directly before the end record; end is compared first so that the read
  // cannot begin before the data. The markers are tested ahead of the limits below, which would
  // take them for real numbers.
  if ((end >= zip::kZip64LocatorSize &&
       zip::GetLe32(data + end - zip::kZip64LocatorSize) == zip::kZip64LocatorSignature) ||
      entries == kAllOnes16 || directorySize == kAllOnes32 || directoryOffset == kAllOnes32) {
    return Fail(Status::kZip64, Tr("a ZIP64 archive, which is not read"));
  }
  if (zip::GetLe16(record + zip::kEndDiskOffset) != 0 ||
      zip::GetLe16(record + zip::kEndDirectoryDiskOffset) != 0 ||
      static_cast<uint32_t>(zip::GetLe16(record + zip::kEndDiskEntriesOffset)) != entries) {
    return Fail(Status::kMultiDisk, Tr("an archive split over several disks, which is not read"));
  }
  if (entries > kMaxEntries) {
    return Fail(Status::kTooManyEntries, Tr("%u entries, more than the %d read"), entries,
                kMaxEntries);
  }
  // Summed in 64 bits, because two 32-bit fields can wrap: 0xFFFFFFF0 + 0x20 would come out as
  // 0x10 and pass the test.
  const int64_t directoryEnd = int64_t{directoryOffset} + directorySize;
  if (directoryEnd > end) {
    return Fail(Status::kBadDirectory,
                Tr("the central directory (%u bytes at %u) runs past its end record at %lld"),
                directorySize, directoryOffset, static_cast<long long>(end));
  }
  directoryOffset_ = directoryOffset;

  int64_t p = directoryOffset;
  for (uint32_t i = 0; i < entries; ++i) {
    // p never exceeds directoryEnd, so the difference is not negative, and comparing it first
    // keeps the signature and the fixed fields inside the directory.
    if (directoryEnd - p < zip::kCentralHeaderSize ||
        zip::GetLe32(data + p) != zip::kCentralSignature) {
      return Fail(Status::kBadDirectory, Tr("the central directory holds %u entries, not the %u declared"),
                  i, entries);
    }
    const unsigned char* h = data + p;
    const int nameLength = zip::GetLe16(h + zip::kCentralNameLengthOffset);
    const int64_t headerEnd = p + zip::kCentralHeaderSize + nameLength +
                              zip::GetLe16(h + zip::kCentralExtraLengthOffset) +
                              zip::GetLe16(h + zip::kCentralCommentLengthOffset);
    if (headerEnd > directoryEnd) {
      return Fail(Status::kBadDirectory, Tr("entry %u of the central directory runs past its end"), i);
    }
    // The slot is filled before it is checked so that Shown can name the entry in a refusal;
    // count_ takes it in only after the last check.
    Entry& entry = entries_[count_];
    entry.name = h + zip::kCentralHeaderSize;
    entry.nameLength = nameLength;
    entry.flags = zip::GetLe16(h + zip::kCentralFlagsOffset);
    entry.method = zip::GetLe16(h + zip::kCentralMethodOffset);
    entry.crc = zip::GetLe32(h + zip::kCentralCrcOffset);
    entry.compressedSize = zip::GetLe32(h + zip::kCentralCompressedOffset);
    entry.size = zip::GetLe32(h + zip::kCentralSizeOffset);
    entry.localOffset = zip::GetLe32(h + zip::kCentralLocalOffset);
    if (nameLength == 0 || nameLength > kMaxNameBytes ||
        std::memchr(entry.name, '\0', static_cast<size_t>(nameLength)) != nullptr) {
      return Fail(Status::kBadName, Tr("entry %u has a name of %d bytes, not 1 to %d without a NUL"),
                  i, nameLength, kMaxNameBytes);
    }
    // Tested before the range check below, where an all-ones offset or compressed size would be
    // reported as a bad directory instead.
    if (entry.compressedSize == kAllOnes32 || entry.size == kAllOnes32 ||
        entry.localOffset == kAllOnes32) {
      return Fail(Status::kZip64, Tr("%s has ZIP64 sizes, which are not read"), Shown(entry));
    }
    if (zip::GetLe16(h + zip::kCentralDiskOffset) != 0) {
      return Fail(Status::kMultiDisk, Tr("%s starts on another disk"), Shown(entry));
    }
    // Every entry's data lies before the directory.
    if (int64_t{entry.localOffset} + zip::kLocalHeaderSize + entry.compressedSize >
        directoryOffset_) {
      // With the directory at 54, a localOffset of 26 fails even without data, as 26 + 30 is 56.
      // The local name and extra field are not counted yet; CheckLocalHeader does that once it has
      // read their lengths.
      return Fail(Status::kBadDirectory, Tr("%s lies outside the archive's entries (at %u)"),
                  Shown(entry), entry.localOffset);
    }
    ++count_;
    p = headerEnd;
  }
  if (p != directoryEnd) {
    count_ = 0;
    return Fail(Status::kBadDirectory,
                Tr("the central directory holds more than the %u entries declared"), entries);
  }
  return Status::kOk;
}

// Lengths are compared first, so "deflate" does not match "deflated". Among duplicate names the
// lowest index wins.
int ZipReader::Find(const char* name) const {
  const size_t length = std::strlen(name);
  for (int i = 0; i < count_; ++i) {
    if (static_cast<size_t>(entries_[i].nameLength) == length &&
        std::memcmp(entries_[i].name, name, length) == 0) {
      return i;
    }
  }
  return -1;
}

ZipReader::Status ZipReader::CheckLocalHeader(const Entry& entry, int64_t* dataStart) {
  const unsigned char* h = data_ + entry.localOffset;  // Open: 30 bytes lie before the directory
  if (zip::GetLe32(h) != zip::kLocalSignature) {
    return Fail(Status::kBadLocalHeader, Tr("%s has no local header at %u"), Shown(entry),
                entry.localOffset);
  }
  const int nameLength = zip::GetLe16(h + zip::kLocalNameLengthOffset);
  const int64_t start = int64_t{entry.localOffset} + zip::kLocalHeaderSize + nameLength +
                        zip::GetLe16(h + zip::kLocalExtraLengthOffset);
  // Checked before the name is compared: it proves that the local name, the extra field and the
  // compressed data all end by directoryOffset_. The local lengths are used, since they may differ
  // from the directory's.
  if (start + entry.compressedSize > directoryOffset_) {
    return Fail(Status::kBadLocalHeader, Tr("the data of %s runs into the central directory"),
                Shown(entry));
  }
  if (nameLength != entry.nameLength ||
      std::memcmp(h + zip::kLocalHeaderSize, entry.name, static_cast<size_t>(nameLength)) != 0) {
    return Fail(Status::kNameMismatch, Tr("the local header of %s names another file"), Shown(entry));
  }
  const int flags = zip::GetLe16(h + zip::kLocalFlagsOffset);
  // Only the encryption and descriptor bits have to agree; the other flag bits may differ between
  // the two headers.
  if (zip::GetLe16(h + zip::kLocalMethodOffset) != entry.method ||
      (flags & (zip::kFlagEncrypted | zip::kFlagDescriptor)) !=
          (entry.flags & (zip::kFlagEncrypted | zip::kFlagDescriptor))) {
    return Fail(Status::kBadLocalHeader,
                Tr("the local header of %s disagrees with the central directory on how it is stored"),
                Shown(entry));
  }
  // With a descriptor the local CRC and sizes may be zero; without one
  // they are the directory's.
  if ((flags & zip::kFlagDescriptor) == 0 &&
      (zip::GetLe32(h + zip::kLocalCrcOffset) != entry.crc ||
       zip::GetLe32(h + zip::kLocalCompressedOffset) != entry.compressedSize ||
       zip::GetLe32(h + zip::kLocalSizeOffset) != entry.size)) {
    return Fail(Status::kBadLocalHeader,
                Tr("the local header of %s disagrees with the central directory on its size or CRC32"),
                Shown(entry));
  }
  *dataStart = start;
  return Status::kOk;
}

// Relies on CheckLocalHeader having shown that dataEnd is at most directoryOffset_, so that room
// is not negative.
ZipReader::Status ZipReader::CheckDescriptor(const Entry& entry, int64_t dataEnd) {
  // CRC32, compressed size, size; the signature before them is optional,
  // so both readings are tried.
  const int64_t room = directoryOffset_ - dataEnd;
  const unsigned char* d = data_ + dataEnd;
  auto matches = [&entry](const unsigned char* fields) {
    return zip::GetLe32(fields) == entry.crc && zip::GetLe32(fields + 4) == entry.compressedSize &&
           zip::GetLe32(fields + 8) == entry.size;
  };
  // A signature that is not followed by matching fields falls through to the bare reading, since a
  // CRC32 may happen to equal the signature.
  if (room >= 4 + zip::kDescriptorSize && zip::GetLe32(d) == zip::kDescriptorSignature &&
      matches(d + 4)) {
    return Status::kOk;
  }
  if (room >= zip::kDescriptorSize && matches(d)) return Status::kOk;
  return Fail(Status::kBadDescriptor,
              Tr("the data descriptor of %s is missing or disagrees with the central directory"),
              Shown(entry));
}

ZipReader::Status ZipReader::Inflate(const Entry& entry, const unsigned char* in,
                                     unsigned char* out) {
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  arena_.Attach(&stream);
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK) {
    return Fail(Status::kZlibFailed, Tr("zlib cannot start inflating"));
  }
  // zlib's next_in is not const in every version it is built in.
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = entry.compressedSize;
  int rc = Z_OK;
  // An entry declared empty skips this call; avail_out is still 0 from the memset, so the probe
  // below runs on it directly.
  if (entry.size > 0) {
    stream.next_out = out;
    stream.avail_out = entry.size;  // never more than declared
    rc = inflate(&stream, Z_FINISH);
  }
  // The declared size filled: one more byte of room tells whether the
  // data ends there or goes on.
  unsigned char probe = 0;
  // Filling the output exactly can stop inflate before it has read the end of the stream. With 20
  // bytes declared and 20 in the data, the second call writes nothing and returns Z_STREAM_END;
  // with 19 declared, the twentieth byte lands in probe.
  if (rc != Z_STREAM_END && rc != Z_DATA_ERROR && rc != Z_MEM_ERROR && stream.avail_out == 0) {
    stream.next_out = &probe;
    stream.avail_out = 1;
    rc = inflate(&stream, Z_FINISH);
    if (stream.avail_out == 0) {
      inflateEnd(&stream);
      return Fail(Status::kSizeMismatch, Tr("%s inflates to more than its %u bytes"), Shown(entry),
                  entry.size);
    }
  }
  const uLong produced = stream.total_out;
  const char* message = stream.msg != nullptr ? stream.msg : "";
  inflateEnd(&stream);
  if (rc == Z_DATA_ERROR) {
    return Fail(Status::kBadData, Tr("the deflated data of %s is damaged (%s)"), Shown(entry), message);
  }
  if (rc == Z_MEM_ERROR) return Fail(Status::kZlibFailed, Tr("zlib ran out of memory"));
  if (rc != Z_STREAM_END) {
    return Fail(Status::kBadData, Tr("the deflated data of %s is cut short"), Shown(entry));
  }
  // Only too few bytes can get here, as too many were caught by the probe: 20 produced against 21
  // declared, for example.
  if (produced != entry.size) {
    return Fail(Status::kSizeMismatch, Tr("%s inflates to %lu bytes, not its %u"), Shown(entry),
                static_cast<unsigned long>(produced), entry.size);
  }
  return Status::kOk;
}

// What the directory alone can settle is tested first, then the local header, then the data. index
// is used as given and must be from 0 to Count() - 1. On failure *length is left alone, but buffer
// may already hold some bytes.
ZipReader::Status ZipReader::Extract(int index, unsigned char* buffer, int capacity, int* length) {
  const Entry& entry = entries_[index];
  if ((entry.flags & zip::kFlagEncrypted) != 0) {
    return Fail(Status::kEncrypted, Tr("%s is encrypted"), Shown(entry));
  }
  if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflated) {
    return Fail(Status::kUnknownMethod,
                Tr("%s is compressed by method %d; only stored (0) and deflated (8) are read"),
                Shown(entry), entry.method);
  }
  // A negative capacity is ruled out first, because the cast would turn -1 into 4294967295 and let
  // any size through. Past this test the size also fits an int.
  if (capacity < 0 || entry.size > static_cast<uint32_t>(capacity)) {
    return Fail(Status::kTooLarge, Tr("%s is %u bytes, more than the %d allowed"), Shown(entry),
                entry.size, capacity);
  }
  int64_t start = 0;
  Status status = CheckLocalHeader(entry, &start);
  if (status != Status::kOk) return status;
  if ((entry.flags & zip::kFlagDescriptor) != 0) {
    status = CheckDescriptor(entry, start + entry.compressedSize);
    if (status != Status::kOk) return status;
  }
  if (entry.method == zip::kMethodStored) {
    // CheckLocalHeader bounded compressedSize bytes, so a copy of size bytes is sure to stay
    // inside the archive only when the two are equal.
    if (entry.compressedSize != entry.size) {
      return Fail(Status::kSizeMismatch, Tr("%s is stored as %u bytes, not its %u"), Shown(entry),
                  entry.compressedSize, entry.size);
    }
    // memcpy wants valid pointers even for zero bytes, and an empty entry may come with a null
    // buffer.
    if (entry.size > 0) std::memcpy(buffer, data_ + start, entry.size);
  } else {
    status = Inflate(entry, data_ + start, buffer);
    if (status != Status::kOk) return status;
  }
  if (Crc(buffer, entry.size) != entry.crc) {
    return Fail(Status::kCrc, Tr("%s: CRC32 mismatch, the entry is damaged"), Shown(entry));
  }
  *length = static_cast<int>(entry.size);
  return Status::kOk;
}
