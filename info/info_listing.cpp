#include "info/info_listing.h"

#include <cstdio>
#include <cstring>

#include "common/shift_jis.h"
#include "common/standard_output.h"
#include "diskimage/raw_layout.h"

namespace {

// A hostile track can list garbage for 65,535 records; a real one holds at
// most a few dozen, so only the first 64 are listed (all are counted).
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
    // Room is kept for the comma that may follow, so that no line, the
    // comma included, is wider than kLineWidth.
    int comma = separator[0] == ',' ? 1 : 0;
    if (column_ + length + comma > kLineWidth) {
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

void PrintName(const char* name, std::FILE* out, bool decoded) {
  const int length = static_cast<int>(std::strlen(name));
  char text[4 * d88::kNameLength + 1];  // three bytes of UTF-8 at most for each
  const bool asText = decoded && DecodeShiftJis(reinterpret_cast<const unsigned char*>(name),
                                                length, text, static_cast<int>(sizeof text));
  const char* shown = asText ? text : name;
  PrintTo(out, "\"");
  for (const char* p = shown; *p != '\0'; ++p) {
    unsigned char byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || (byte > 0x7E && !asText) || byte == 0x7F || byte == '"' || byte == '\\') {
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

// The track's line: total records, their IDs (the first count of them).
void PrintTrack(int trackIndex, const unsigned char* ids, int count, int total, std::FILE* out) {
  int column =
      PrintTo(out, "  track %3d: %d sector%s, ", trackIndex, total, total == 1 ? "" : "s");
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
  if (total > count) PrintTo(out, " (the first %d listed)", count);
  PrintTo(out, "\n");
}

// The rest of a D88 image's line: its name, media, write protection and
// size, and a note on a one-sided one.
void PrintHeader(DiskImage& image, int usable, std::FILE* out, bool decodedNames) {
  PrintName(image.GetImageName(), out, decodedNames);
  const char* media = d88::MediaName(image.GetMediaType());
  if (media != nullptr) {
    PrintTo(out, ", media %s (0x%02X)", media, image.GetMediaType());
  } else {
    PrintTo(out, ", media 0x%02X", image.GetMediaType());
  }
  int protect = image.GetWriteProtect();
  if (protect == 0) {
    PrintTo(out, ", not write-protected");
  } else {
    PrintTo(out, ", write-protected (0x%02X)", protect);
  }
  // A size of 2^31 or more is negative as the signed field the reader
  // takes it for: no track lies within it, and the chain stops there.
  int size = image.GetImageSize();
  PrintTo(out, ", %u bytes%s, %d usable track%s\n", static_cast<unsigned>(size),
          size < 0 ? " (2^31 or more: the chain ends here)" : "", usable, usable == 1 ? "" : "s");
  if (image.GetMediaType() == 0x30 || image.GetMediaType() == 0x40) {
    PrintTo(out,
            "  %s is one-sided: other tools index its track table by cylinder; zelvorin reads\n"
            "  track index 2 x C + H, as the records lie, not as a one-sided disk\n",
            media);
  }
}

}  // namespace

void ListImage(DiskImage& image, int index, std::FILE* out, bool decodedNames) {
  if (!image.SelectImage(index)) {
    PrintTo(out, "image %d: its header cannot be read\n", index);
    return;
  }
  unsigned char ids[d88::kTrackCount][d88::kSectorIdSize * kMaxListedRecords];
  int counts[d88::kTrackCount], totals[d88::kTrackCount];
  int usable = 0;
  for (int t = 0; t < d88::kTrackCount; ++t) {
    counts[t] = image.ListSectorIds(t, ids[t], sizeof ids[t]) / d88::kSectorIdSize;
    usable += counts[t] > 0;
    totals[t] = counts[t];
    if (counts[t] < kMaxListedRecords) continue;
    // Entries that point at one place share their records: one walk.
    int earlier = 0;
    while (earlier < t && !(counts[earlier] == kMaxListedRecords &&
                            image.GetTrackEntry(earlier) == image.GetTrackEntry(t)))
      ++earlier;
    totals[t] = earlier < t ? totals[earlier] : image.CountSectorRecords(t);
  }
  PrintTo(out, "image %d: ", index);
  if (image.IsRaw()) {
    PrintTo(out, "raw 2D image, %lld bytes, %d tracks\n",
            static_cast<long long>(image.GetRawSize()), raw::kTracks);
  } else {
    PrintHeader(image, usable, out, decodedNames);
  }
  for (int t = 0; t < d88::kTrackCount; ++t) {
    if (counts[t] > 0) PrintTrack(t, ids[t], counts[t], totals[t], out);
  }
}
