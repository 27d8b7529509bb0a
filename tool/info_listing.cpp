#include <cstdio>
#include <cstring>

#include "tool/info_listing.h"
#include "tool/standard_output.h"

namespace {

// A hostile track can list garbage until the buffer is full; a real one
// holds at most a few dozen records.
constexpr int kMaxListedRecords = 64;
constexpr int kLineWidth = 100;
constexpr char kIndent[] = "             ";

struct SectorId {
  int c, h, r, n;
};

// Entry i of what ListSectorIds wrote.
SectorId IdAt(const unsigned char* ids, int i) {
  const unsigned char* id = ids + d88::kSectorIdSize * i;
  return {id[d88::kCylinderOffset], id[d88::kHeadOffset], id[d88::kSectorOffset],
          id[d88::kSizeCodeOffset]};
}

// Writes items separated by spaces, starting a new indented line rather
// than going past kLineWidth columns.
class WrappedLine {
 public:
  WrappedLine(std::FILE* out, int column) : out_(out), column_(column) {}
  void Item(const char* text, const char* separator = " ") {
    int length = static_cast<int>(std::strlen(text) + std::strlen(separator));
    if (column_ + length > kLineWidth) {
      // A comma stays at the end of the line, so the runs remain readable.
      PrintTo(out_, "%s\n%s", separator[0] == ' ' ? "" : separator, kIndent);
      column_ = sizeof kIndent - 1;
    } else {
      column_ += PrintTo(out_, "%s", separator);
    }
    column_ += PrintTo(out_, "%s", text);
  }

 private:
  std::FILE* out_;
  int column_;
};

void PrintName(const char* name, std::FILE* out) {
  PrintTo(out, "\"");
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
      PrintTo(out, "\\x%02X", byte);
    } else {
      PrintTo(out, "%c", byte);
    }
  }
  PrintTo(out, "\"");
}

// R numbers as runs: "1-16", or "1,3,5-9" when some are missing or out of
// order.
void PrintSectorNumbers(const unsigned char* ids, int count, WrappedLine& line) {
  for (int i = 0; i < count;) {
    int end = i;
    while (end + 1 < count && IdAt(ids, end + 1).r == IdAt(ids, end).r + 1) ++end;
    char run[16];
    if (end == i) {
      std::snprintf(run, sizeof run, "%d", IdAt(ids, i).r);
    } else {
      std::snprintf(run, sizeof run, "%d-%d", IdAt(ids, i).r, IdAt(ids, end).r);
    }
    line.Item(run, i == 0 ? "" : ",");
    i = end + 1;
  }
}

void PrintTrack(int trackIndex, const unsigned char* ids, int count, std::FILE* out) {
  int column =
      PrintTo(out, "  track %3d: %d sector%s, ", trackIndex, count, count == 1 ? "" : "s");
  const SectorId first = IdAt(ids, 0);
  bool regular = true;
  for (int i = 1; i < count; ++i) {
    SectorId id = IdAt(ids, i);
    regular = regular && id.c == first.c && id.h == first.h && id.n == first.n;
  }
  if (regular) {
    column += PrintTo(out, "C %d H %d N %d, R ", first.c, first.h, first.n);
    WrappedLine line(out, column);
    PrintSectorNumbers(ids, count, line);
  } else {
    column += PrintTo(out, "C/H/R/N");
    WrappedLine line(out, column);
    for (int i = 0; i < count; ++i) {
      SectorId id = IdAt(ids, i);
      char text[24];
      std::snprintf(text, sizeof text, "%d/%d/%d/%d", id.c, id.h, id.r, id.n);
      line.Item(text);
    }
  }
  if (count == kMaxListedRecords) PrintTo(out, " (cut at %d records)", count);
  PrintTo(out, "\n");
}

}  // namespace

void ListImage(DiskImage& image, int index, std::FILE* out) {
  if (!image.SelectImage(index)) {
    PrintTo(out, "image %d: its header cannot be read\n", index);
    return;
  }
  unsigned char ids[d88::kTrackCount][d88::kSectorIdSize * kMaxListedRecords];
  int counts[d88::kTrackCount];
  int usable = 0;
  for (int t = 0; t < d88::kTrackCount; ++t) {
    counts[t] = image.ListSectorIds(t, ids[t], sizeof ids[t]) / d88::kSectorIdSize;
    usable += counts[t] > 0;
  }
  PrintTo(out, "image %d: ", index);
  PrintName(image.GetImageName(), out);
  // A size of 2^31 or more is negative as the signed field the reader
  // takes it for: no track lies within it, and the chain stops there.
  int size = image.GetImageSize();
  PrintTo(out, ", media 0x%02X, %u bytes%s, %d usable track%s\n", image.GetMediaType(),
               static_cast<unsigned>(size), size < 0 ? " (2^31 or more: the chain ends here)" : "",
               usable, usable == 1 ? "" : "s");
  for (int t = 0; t < d88::kTrackCount; ++t) {
    if (counts[t] > 0) PrintTrack(t, ids[t], counts[t], out);
  }
}
