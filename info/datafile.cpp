/*
 * Turns file paths into an XML datafile and vets the names that go into it. NamesOf splits a path
 * into its file name and game name for the duplicate search and the written entry alike, so the
 * names compared are the names written. CheckName and AddShownDatName share CharacterFault, so a
 * character that is refused is also the one shown as hex. The document is well-formed only if
 * WriteDatHeader comes first, then the games, then WriteDatEnd.
 */
#include "info/datafile.h"

#include <algorithm>
#include <cstring>

#include "common/shown_name.h"
#include "common/standard_output.h"
#include "platform/platform.h"

namespace {

// XML 1.0 excludes U+FFFE and U+FFFF even as character references, so WriteEscaped could not
// rescue them.
NameFault CharacterFault(uint32_t c) {
  if (IsControlCharacter(c)) return NameFault::kControl;
  if (c == 0xFFFE || c == 0xFFFF) return NameFault::kNoncharacter;
  return NameFault::kNone;
}

// The game name of paths[index], for comparing.
struct GameName {
  // Points into the path and runs on past length into any extension, so reads must stop at length.
  const char* text;
  int length;
};

GameName GameOf(const char* path) {
  DatNames names = NamesOf(path);
  return {names.rom, names.gameLength};
}

// Orders by bytes, case included. A name that begins another sorts first, and 0 means equal bytes
// and equal length.
int Compare(const GameName& a, const GameName& b) {
  int common = a.length < b.length ? a.length : b.length;
  int order = std::memcmp(a.text, b.text, static_cast<size_t>(common));
  if (order != 0) return order;
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// Writes length bytes of text with XML's five special characters as
// entities, for element text and attribute values alike.
void WriteEscaped(std::FILE* out, const char* text, int length) {
  static const char* const kEntities[][2] = {
      {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}};
  int from = 0;  // the first byte not written yet
  for (int i = 0; i < length; ++i) {
    for (const auto& entity : kEntities) {
      if (text[i] != entity[0][0]) continue;
      // Flushes the pending run along with the entity: "a&b" writes "a&amp;" at i = 1, and the "b"
      // follows after the loop.
      PrintTo(out, "%.*s%s", i - from, text + from, entity[1]);
      from = i + 1;
    }
  }
  PrintTo(out, "%.*s", length - from, text + from);
}

}  // namespace

DatNames NamesOf(const char* path) {
  const char* rom = platform::BaseName(path);
  const char* dot = std::strrchr(rom, '.');
  int length = static_cast<int>(std::strlen(rom));
  // Only the last dot counts: "disk.v1.d88" gives length 7. A leading dot, as in ".d88", keeps the
  // whole name, so the game name is not empty.
  return {rom, dot == nullptr || dot == rom ? length : static_cast<int>(dot - rom)};
}

NameFault CheckName(const char* name) {
  if (*name == '\0') return NameFault::kEmpty;
  NameFault found = NameFault::kNone;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  while (*p != '\0') {
    uint32_t c;
    int length = DecodeUtf8(p, &c);
    if (length == 0) return NameFault::kNotUtf8;
    // Keeps the first fault but reads on, because malformed UTF-8 further along takes precedence
    // over it.
    if (found == NameFault::kNone) found = CharacterFault(c);
    p += length;
  }
  return found;
}

void AddShownDatName(TextWriter* out, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != '\0') {
    uint32_t c;
    int length = DecodeUtf8(p, &c);
    bool shown = length > 0 && CharacterFault(c) == NameFault::kNone;
    if (length == 0) length = 1;  // a byte at a time, until a sequence starts again
    for (int i = 0; i < length; ++i) {
      if (shown) {
        out->Add("%c", p[i]);
      } else {
        // A refused character of several bytes comes out byte by byte: U+FFFE as \xEF\xBF\xBE.
        out->Add("\\x%02X", p[i]);
      }
    }
    p += length;
  }
}

// The caller provides order with room for count indexes, and it is left sorted by name. Names
// "a.d88", "b.d88", "a.d77" sort to 0, 2, 1, giving one call, duplicate(0, 2), and a result of 1.
int FindDuplicateGames(char* const* paths, int count, int* order,
                       void (*duplicate)(int first, int later, void* context), void* context) {
  if (count <= 0) return 0;
  for (int i = 0; i < count; ++i) order[i] = i;
  // By name, then by place on the command line: each group's first is the
  // earliest.
  std::sort(order, order + count, [paths](int a, int b) {
    int byName = Compare(GameOf(paths[a]), GameOf(paths[b]));
    return byName != 0 ? byName < 0 : a < b;
  });
  int found = 0;
  // first is an index into paths, not a place in order, and stays put through a group, so each
  // later duplicate is reported against the earliest.
  for (int i = 1, first = order[0]; i < count; ++i) {
    if (Compare(GameOf(paths[first]), GameOf(paths[order[i]])) == 0) {
      duplicate(first, order[i], context);
      ++found;
    } else {
      first = order[i];
    }
  }
  return found;
}

void WriteDatHeader(std::FILE* out, const char* version) {
  PrintTo(out,
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
          "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
          "<datafile>\n"
          "\t<header>\n"
          "\t\t<name>zelvorin</name>\n"
          "\t\t<description>zelvorin-info --dat</description>\n"
          "\t\t<version>");
  WriteEscaped(out, version, static_cast<int>(std::strlen(version)));
  PrintTo(out,
          "</version>\n"
          "\t\t<author>zelvorin-info</author>\n"
          "\t</header>\n");
}

// The game name and description drop the extension, while the rom name keeps it.
void WriteDatGame(std::FILE* out, const char* path, int64_t size,
                  const platform::DigestText& digests) {
  DatNames names = NamesOf(path);
  PrintTo(out, "\t<game name=\"");
  WriteEscaped(out, names.rom, names.gameLength);
  PrintTo(out, "\">\n\t\t<description>");
  WriteEscaped(out, names.rom, names.gameLength);
  PrintTo(out, "</description>\n\t\t<rom name=\"");
  WriteEscaped(out, names.rom, static_cast<int>(std::strlen(names.rom)));
  PrintTo(out, "\" size=\"%lld\" crc=\"%s\" md5=\"%s\" sha1=\"%s\"/>\n\t</game>\n",
          static_cast<long long>(size), digests.crc32, digests.md5, digests.sha1);
}

void WriteDatEnd(std::FILE* out) { PrintTo(out, "</datafile>\n"); }
