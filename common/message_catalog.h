// A compiled message catalog in GNU gettext's .mo layout, read in place
// from its bytes (a catalog built into the program): no copy, no heap.
// Either byte order is read, by the magic number. A catalog that is not
// one, or an entry whose bytes run past its end, translates nothing.
//
// The layout (32-bit words): magic 0x950412de, revision, N entries, the
// offset of the originals' table, the offset of the translations' table;
// each table holds N (length, offset) pairs, the originals sorted by
// their bytes, each string followed by a NUL. A plural entry's original
// is "SINGULAR\0PLURAL", its translation the forms one after another,
// NUL between them.
#ifndef ZELVORIN_COMMON_MESSAGE_CATALOG_H_
#define ZELVORIN_COMMON_MESSAGE_CATALOG_H_

#include <cstddef>
#include <cstdint>

class MessageCatalog {
 public:
  MessageCatalog(const unsigned char* bytes, size_t size);

  // The translation of msgid (of a plural entry, its first form), or
  // nullptr if the catalog has none.
  const char* Find(const char* msgid) const;

  // Plural form number form of the entry whose singular is singular, or
  // nullptr if there is no such entry or form.
  const char* FindPlural(const char* singular, int form) const;

 private:
  // The string of table entry index ([offset, offset + length) and a NUL
  // after it), or nullptr if it does not lie within the catalog.
  const char* String(uint32_t table, uint32_t index, uint32_t* length) const;
  uint32_t Word(uint32_t offset) const;
  // The translations' index of msgid, or -1.
  int64_t Index(const char* msgid) const;

  const unsigned char* bytes_;
  size_t size_;
  bool bigEndian_ = false;
  uint32_t count_ = 0;  // 0: not a catalog
  uint32_t originals_ = 0;
  uint32_t translations_ = 0;
};

#endif  // ZELVORIN_COMMON_MESSAGE_CATALOG_H_
