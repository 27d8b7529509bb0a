#include "common/message_catalog.h"

#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kHeaderBytes = 20;  // magic, revision, N, the two tables' offsets

}  // namespace

MessageCatalog::MessageCatalog(const unsigned char* bytes, size_t size)
    : bytes_(bytes), size_(size) {
  if (bytes == nullptr || size < kHeaderBytes) return;
  bigEndian_ = Word(0) != kMagic;
  if (Word(0) != kMagic) return;
  // Major revisions 0 and 1 share the tables read here.
  if (Word(4) >> 16 > 1) return;
  uint32_t count = Word(8), originals = Word(12), translations = Word(16);
  // Both tables, 8 bytes an entry, within the catalog.
  if (count > (size - kHeaderBytes) / 8 || originals > size - count * size_t{8} ||
      translations > size - count * size_t{8})
    return;
  count_ = count;
  originals_ = originals;
  translations_ = translations;
}

uint32_t MessageCatalog::Word(uint32_t offset) const {
  const unsigned char* p = bytes_ + offset;
  if (bigEndian_)
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

const char* MessageCatalog::String(uint32_t table, uint32_t index, uint32_t* length) const {
  uint32_t entry = table + index * 8;
  uint32_t stringLength = Word(entry), offset = Word(entry + 4);
  if (offset >= size_ || stringLength >= size_ - offset || bytes_[offset + stringLength] != 0)
    return nullptr;
  *length = stringLength;
  return reinterpret_cast<const char*>(bytes_ + offset);
}

int64_t MessageCatalog::Index(const char* msgid) const {
  // The originals are sorted by their bytes; a plural entry's by its
  // singular, up to the first NUL.
  uint32_t low = 0, high = count_;
  while (low < high) {
    uint32_t middle = low + (high - low) / 2;
    uint32_t length = 0;
    const char* original = String(originals_, middle, &length);
    if (original == nullptr) return -1;
    int order = std::strcmp(msgid, original);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

const char* MessageCatalog::Find(const char* msgid) const { return FindPlural(msgid, 0); }

const char* MessageCatalog::FindPlural(const char* singular, int form) const {
  // The empty msgid is the catalog's header, no message.
  if (*singular == '\0' || form < 0) return nullptr;
  int64_t index = Index(singular);
  if (index < 0) return nullptr;
  uint32_t length = 0;
  const char* forms = String(translations_, static_cast<uint32_t>(index), &length);
  if (forms == nullptr) return nullptr;
  const char* end = forms + length;
  for (const char* at = forms; at <= end; at += std::strlen(at) + 1) {
    if (form-- == 0) return *at == '\0' ? nullptr : at;
  }
  return nullptr;
}
