// The Logiqx XML datafile that zelvorin-info --dat writes: the names it
// gives each container, the checks those names must pass before anything
// is written, and the text. Reads no file; writes only to the stream given.
#ifndef ZELVORIN_INFO_DATAFILE_H_
#define ZELVORIN_INFO_DATAFILE_H_

#include <cstdint>
#include <cstdio>

#include "common/text_writer.h"
#include "platform/digests.h"

// What a datafile calls the container at path: the rom is its base name
// (platform::BaseName; "-" for standard input), the game that name
// without its last extension (the last '.' and what follows it, unless
// that '.' starts the name).
struct DatNames {
  const char* rom;  // within path
  int gameLength;   // the game name is the first gameLength bytes of rom
};
DatNames NamesOf(const char* path);

// Why a name cannot stand in a datafile, checked in this order.
enum class NameFault {
  kNone,
  kEmpty,         // the path ends with a separator: no file name
  kNotUtf8,       // a byte sequence that is not UTF-8 (overlong forms included)
  kControl,       // U+0000-U+001F or U+007F-U+009F
  kNoncharacter,  // U+FFFE or U+FFFF, which XML does not have
};
NameFault CheckName(const char* name);

// text with every byte of an invalid sequence or of a refused character
// (as CheckName sees them) shown as \xNN, for messages.
void AddShownDatName(TextWriter* out, const char* text);

// Finds the containers whose game names are equal (byte for byte): calls
// duplicate(first, later, context) with the indices into paths of the
// first path with that name and of each later one, grouped by name in
// byte order; returns the number of calls. order is the caller's array of
// count ints, which this overwrites.
int FindDuplicateGames(char* const* paths, int count, int* order,
                       void (*duplicate)(int first, int later, void* context), void* context);

// The datafile: the declaration, the document type and the header, whose
// version is the program's and which has no date, so that one set of
// containers always gives the same bytes.
void WriteDatHeader(std::FILE* out, const char* version);
// One game of one rom: the container at path, with size bytes and those
// digests (CRC32, MD5 and SHA-1; the document type has no SHA-256).
void WriteDatGame(std::FILE* out, const char* path, int64_t size,
                  const platform::DigestText& digests);
void WriteDatEnd(std::FILE* out);

#endif  // ZELVORIN_INFO_DATAFILE_H_
