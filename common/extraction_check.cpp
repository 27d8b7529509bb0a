#include "common/extraction_check.h"

#include <cstring>

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "diskimage/sector_flags.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "common/translation.h"

namespace {

// Near IDs are looked for among the first records of each track; a real
// track holds a few dozen.
constexpr int kSearchedRecords = 64;
constexpr int kNearIdsShown = kMaxNearIds;

// Everything one check uses: the image, the first records of every track
// (each track listed once per check, when first asked for), and the
// buffers its reads fill. Begin sets every field, so nothing one
// container's check found can be read in the next one's.
class CheckState {
 public:
  void Begin(DiskImage* image, CheckResult* result) {
    image_ = image;
    result_ = result;
    if (result != nullptr) *result = CheckResult{};
    for (bool& listed : listed_) listed = false;
    for (int& count : counts_) count = 0;
    for (auto& ofTrack : records_) {
      for (SectorRecord& record : ofTrack) record = SectorRecord{};
    }
    std::memset(track, 0, sizeof track);
    std::memset(first, 0, sizeof first);
    std::memset(second, 0, sizeof second);
  }

  DiskImage& Image() const { return *image_; }
  CheckResult* Result() const { return result_; }
  // Whether what is told is looked for: for the text, or for the result.
  bool Telling(std::FILE* out) const { return out != nullptr || result_ != nullptr; }

  int Count(int trackIndex) {
    List(trackIndex);
    return counts_[trackIndex];
  }
  const SectorRecord& At(int trackIndex, int i) const { return records_[trackIndex][i]; }

  unsigned char track[kTrackBytes];  // what the load's run of a track read
  unsigned char first[65536], second[65536];  // the data of two records compared

 private:
  void List(int trackIndex) {
    if (listed_[trackIndex]) return;
    listed_[trackIndex] = true;
    counts_[trackIndex] =
        image_->ListSectorRecords(trackIndex, records_[trackIndex], kSearchedRecords);
  }

  DiskImage* image_ = nullptr;
  CheckResult* result_ = nullptr;
  bool listed_[d88::kTrackCount] = {};
  int counts_[d88::kTrackCount] = {};
  SectorRecord records_[d88::kTrackCount][kSearchedRecords];
};

// Finds, for a sector (trackIndex, c, h, r, N 1) that is missing, records
// that would be it but for one field: the same ID in another track
// (tracks swapped or misnumbered), or in its track with another H, N or C.
void FindNearIds(CheckState& state, int trackIndex, int c, int h, int r, SectorFault* fault) {
  int& shown = fault->nearCount;
  shown = 0;
  auto show = [&](int track, const SectorRecord& id, NearKind kind, const char* why) {
    if (shown == kNearIdsShown) return;
    fault->near[shown++] = NearId{track, id.c, id.h, id.r, id.n, kind, why};
  };
  for (int t = 0; t < d88::kTrackCount; ++t) {
    if (t == trackIndex) continue;
    for (int i = 0; i < state.Count(t); ++i) {
      const SectorRecord& id = state.At(t, i);
      if (id.c == c && id.h == h && id.r == r && id.n == kSizeCode) {
        show(t, id, NearKind::kAnotherTrack, "another track");
        break;
      }
    }
  }
  struct Field {
    bool (*differsOnlyHere)(const SectorRecord&, int, int, int);
    NearKind kind;
    const char* why;
  };
  const Field kFields[] = {
      {[](const SectorRecord& id, int c, int h, int r) {
         return id.c == c && id.h != h && id.r == r && id.n == kSizeCode;
       }, NearKind::kAnotherHead, "another head"},
      {[](const SectorRecord& id, int c, int h, int r) {
         return id.c == c && id.h == h && id.r == r && id.n != kSizeCode;
       }, NearKind::kAnotherSizeCode, "another size code"},
      {[](const SectorRecord& id, int c, int h, int r) {
         return id.c != c && id.h == h && id.r == r && id.n == kSizeCode;
       }, NearKind::kAnotherCylinder, "another cylinder"},
  };
  for (const Field& field : kFields) {
    for (int i = 0; i < state.Count(trackIndex); ++i) {
      const SectorRecord& id = state.At(trackIndex, i);
      if (field.differsOnlyHere(id, c, h, r)) show(trackIndex, id, field.kind, field.why);
    }
  }
}

// Names the near IDs of a missing sector.
void PrintNearIds(const SectorFault& fault, const char* indent, std::FILE* out) {
  for (int shown = 0; shown < fault.nearCount; ++shown) {
    const NearId& id = fault.near[shown];
    PrintTo(out, "%s%s %d/%d/%d/%d in track %d (%s)", shown == 0 ? indent : "",
            shown == 0 ? "near:" : ",", id.c, id.h, id.r, id.n, id.trackIndex, id.why);
  }
  if (fault.nearCount > 0) PrintTo(out, "\n");
}

// Whether the data of two records differ.
bool DataDiffer(CheckState& state, const SectorRecord& a, const SectorRecord& b) {
  if (a.dataLength != b.dataLength) return true;
  int gotA = state.Image().ReadData(a.dataPosition, state.first, a.dataLength);
  int gotB = state.Image().ReadData(b.dataPosition, state.second, b.dataLength);
  return gotA != gotB || std::memcmp(state.first, state.second, gotA) != 0;
}

constexpr int kMaxNotes = sizeof CheckResult::notes / sizeof CheckResult::notes[0];

// What JudgeSectors found.
constexpr int kFault = 1;  // a sector at fault
constexpr int kTold = 2;   // a line to print: a fault or a note

// Judges count sectors that a run read whole, from (trackIndex, c, h, r)
// on: a status that records a read error is a fault; a deleted-data mark,
// single density, a data length other than 256 and a duplicate ID are
// notes. Prints a line for each (to out, if not null) and, if tell, adds
// the sector to the result's notes; returns kFault and kTold as they
// apply. Right after the run's read, its walk's notes answer every lookup.
int JudgeSectors(CheckState& state, int trackIndex, int c, int h, int r, int count,
                 const char* indent, std::FILE* out, bool tell) {
  CheckResult* result = tell ? state.Result() : nullptr;
  DiskImage& image = state.Image();
  int found = 0;
  for (int i = 0; i < count; ++i, image.AdvanceSector(&trackIndex, &c, &h, &r)) {
    SectorRecord record;
    if (!image.FindSector(trackIndex, c, h, r, kSizeCode, &record)) continue;
    if (IsReadError(record.status)) {
      found |= kFault | kTold;
      const char* meaning = StatusMeaning(record.status);
      PrintTo(out, "%strack %d R %d: status 0x%02X%s%s%s: recorded with a read error, its bytes "
              "are suspect\n", indent, trackIndex, r, record.status, meaning ? " (" : "",
              meaning ? meaning : "", meaning ? ")" : "");
    }
    if (record.deleted == kDeletedMark || record.density == kSingleDensity ||
        record.dataLength > kSectorBytes)
      found |= kTold;
    if (record.deleted == kDeletedMark)
      PrintTo(out, "%strack %d R %d: note: a deleted-data mark\n", indent, trackIndex, r);
    if (record.density == kSingleDensity)
      PrintTo(out, "%strack %d R %d: note: single density\n", indent, trackIndex, r);
    if (record.dataLength > kSectorBytes)
      PrintTo(out, "%strack %d R %d: note: %d data bytes for N %d: only the first %d are read\n",
              indent, trackIndex, r, record.dataLength, kSizeCode, kSectorBytes);
    int copies = 0;
    bool differ = false;
    bool compare = out != nullptr || result != nullptr;
    for (int j = 0; j < state.Count(trackIndex); ++j) {
      const SectorRecord& other = state.At(trackIndex, j);
      if (other.c != c || other.h != h || other.r != r || other.n != kSizeCode) continue;
      if (++copies > 1 && compare) differ = differ || DataDiffer(state, record, other);
    }
    if (copies > 1) {
      found |= kTold;
      PrintTo(out, "%strack %d R %d: note: %d records with this ID, the first read; %s\n",
              indent, trackIndex, r, copies,
              differ ? "the others' data differ" : "the others hold the same data");
    }
    bool told = IsReadError(record.status) || record.deleted == kDeletedMark ||
                record.density == kSingleDensity || record.dataLength > kSectorBytes ||
                copies > 1;
    if (result != nullptr && told && result->noteCount < kMaxNotes) {
      result->notes[result->noteCount++] =
          SectorNote{{trackIndex, c, h, r}, record.status, IsReadError(record.status),
                     record.deleted == kDeletedMark, record.density == kSingleDensity,
                     record.dataLength, copies, differ};
    }
  }
  return found;
}

// What sector (trackIndex, c, h, r), which gives fewer than wanted bytes,
// gives, and its near IDs where it gives none; nothing is read again
// unless it is told.
SectorFault FindFault(CheckState& state, int trackIndex, int c, int h, int r, int wanted,
                      std::FILE* out) {
  SectorFault fault = {{trackIndex, c, h, r}, 0, wanted, 0, {}};
  if (!state.Telling(out)) return fault;  // nothing to tell: no need to read it again
  unsigned char sector[kSectorBytes];
  fault.got = state.Image().ReadSector(trackIndex, c, h, r, kSizeCode, sector, wanted);
  FindNearIds(state, trackIndex, c, h, r, &fault);
  return fault;
}

// Why the sector of fault gives fewer than the bytes wanted.
void PrintFault(const SectorFault& fault, std::FILE* out) {
  if (out == nullptr) return;
  int got = fault.got, wanted = fault.wanted;
  if (got == 0) {
    PrintTo(out, "missing");
  } else {
    PrintTo(out, "short, %d of %d bytes", got, wanted);
  }
}

// Sectors of the load that are not read, as runs of consecutive slots.
class MissingRuns {
 public:
  MissingRuns(CheckState& state, std::FILE* out) : state_(state), out_(out) {}

  // Slots first..last (inclusive) are not read; first is the one that failed.
  void Add(int first, int last) {
    if (open_ && first == last_ + 1) {
      last_ = last;
      return;
    }
    Flush();
    open_ = true;
    first_ = first;
    last_ = last;
  }

  void Flush() {
    if (!open_) return;
    open_ = false;
    int track = first_ / kSectorsPerTrack, r = first_ % kSectorsPerTrack + 1;
    int lastTrack = last_ / kSectorsPerTrack, lastR = last_ % kSectorsPerTrack + 1;
    if (track != lastTrack) {
      PrintTo(out_, "    track %d R %d - track %d R %d (track %d R %d ", track, r, lastTrack,
                   lastR, track, r);
    } else if (r != lastR) {
      PrintTo(out_, "    track %d R %d-%d (R %d ", track, r, lastR, r);
    } else {
      PrintTo(out_, "    track %d R %d (", track, r);
    }
    SectorFault fault = FindFault(state_, track, track / 2, track % 2, r, kSectorBytes, out_);
    PrintFault(fault, out_);
    PrintTo(out_, ")\n");
    PrintNearIds(fault, "      ", out_);
    CheckResult* result = state_.Result();
    if (result != nullptr && result->notReadCount < kDiskTracks)
      result->notRead[result->notReadCount++] = NotReadRange{first_, last_, fault};
  }

 private:
  CheckState& state_;
  std::FILE* out_;
  bool open_ = false;
  int first_ = 0, last_ = 0;
};

bool CheckLoad(CheckState& state, std::FILE* out) {
  int readSectors[kDiskTracks];
  int found[kDiskTracks];
  int total = 0;
  bool clean = true;
  for (int t = 0; t < kDiskTracks; ++t) {
    readSectors[t] = ReadRun(state.Image(), LoadRun(t), state.track) / kSectorBytes;
    total += readSectors[t];
    found[t] =
        JudgeSectors(state, t, t / 2, t % 2, kFirstSector, readSectors[t], "", nullptr, false);
    clean = clean && !(found[t] & kFault);
  }
  PrintTo(out, "  load: %d of %d sectors read%s\n", total, kDiskSlots,
               total == kDiskSlots ? "" : "; not read:");
  if (state.Result() != nullptr) state.Result()->sectorsRead = total;
  MissingRuns runs(state, out);
  for (int t = 0; t < kDiskTracks; ++t) {
    if (readSectors[t] < kSectorsPerTrack)
      runs.Add(t * kSectorsPerTrack + readSectors[t], t * kSectorsPerTrack + kSectorsPerTrack - 1);
  }
  runs.Flush();
  // Only the tracks with something to tell are looked at again. What is
  // told of sectors read gets a heading of its own after a list of those
  // not read.
  bool heading = total < kDiskSlots;
  for (int t = 0; t < kDiskTracks; ++t) {
    if (!state.Telling(out) || !(found[t] & kTold)) continue;
    if (heading) PrintTo(out, "  load: of the sectors read:\n");
    heading = false;
    JudgeSectors(state, t, t / 2, t % 2, kFirstSector, readSectors[t], "    ", out, true);
  }
  if (state.Result() != nullptr) state.Result()->loadNotes = state.Result()->noteCount;
  return total == kDiskSlots && clean;
}

constexpr bool EveryRunFitsATrack() {
  for (const SectorRun& run : kFixedExtracts) {
    if (run.bytes > kTrackBytes) return false;
  }
  return kShortRecordSector.bytes <= kTrackBytes;
}
static_assert(EveryRunFitsATrack(), "CheckRun reads a run into one track's bytes");

bool CheckRun(CheckState& state, const SectorRun& run, std::FILE* out) {
  DiskImage& image = state.Image();
  unsigned char buffer[kTrackBytes];
  int got = ReadRun(image, run, buffer);
  // The short records' files hold 120 bytes of their sector's 256.
  int kept = &run == &kShortRecordSector ? kShortRecords * kShortRecordBytes : run.bytes;
  PrintTo(out, "  %s: ", run.name);
  RunCheck told = {run.name, got < kept ? got : kept, kept, got == run.bytes, {}, 0, 0};
  if (got == run.bytes) {
    PrintTo(out, "complete, %d bytes\n", kept);
  } else {
    int trackIndex = run.trackIndex, c = run.c, h = run.h, r = run.r;
    for (int i = 0; i < got / kSectorBytes; ++i) image.AdvanceSector(&trackIndex, &c, &h, &r);
    int wanted = run.bytes - got < kSectorBytes ? run.bytes - got : kSectorBytes;
    PrintTo(out, "%d of %d bytes; track %d (C %d H %d R %d) ", got < kept ? got : kept, kept,
            trackIndex, c, h, r);
    told.fault = FindFault(state, trackIndex, c, h, r, wanted, out);
    PrintFault(told.fault, out);
    PrintTo(out, "\n");
    PrintNearIds(told.fault, "    ", out);
  }
  CheckResult* result = state.Result();
  if (result != nullptr) told.firstNote = result->noteCount;
  bool clean = !(JudgeSectors(state, run.trackIndex, run.c, run.h, run.r, got / kSectorBytes,
                              "    ", out, true) & kFault);
  if (result != nullptr && result->runCount < kFixedExtractCount + 1) {
    told.noteCount = result->noteCount - told.firstNote;
    result->runs[result->runCount++] = told;
  }
  return got == run.bytes && clean;
}

// 550 KB, so not on the stack; at namespace scope, so that no guard of a
// local static (and no C++ runtime) is needed.
CheckState state;

// The check of the load, and (withExtracts) of the runs after it.
bool Check(DiskImage& image, int index, bool withExtracts, std::FILE* out, CheckResult* result) {
  state.Begin(&image, result);
  PrintTo(out, "extraction check of image %d (sectors 1-16, N 1):\n", index);
  if (result != nullptr) result->index = index;
  bool selected = SelectForExtraction(image, index);
  if (result != nullptr) result->selected = selected;
  if (!selected) {
    PrintTo(out, "  image %d cannot be selected: zelvorin would write only zero bytes\n",
                 index);
    return false;
  }
  bool complete = CheckLoad(state, out);
  if (withExtracts) {
    for (const SectorRun& run : kFixedExtracts) complete = CheckRun(state, run, out) && complete;
    complete = CheckRun(state, kShortRecordSector, out) && complete;
  }
  if (result != nullptr) result->complete = complete;
  return complete;
}

}  // namespace

bool CheckExtraction(DiskImage& image, int index, std::FILE* out) {
  return Check(image, index, true, out, nullptr);
}

bool CheckExtraction(DiskImage& image, int index, std::FILE* out, CheckResult* result) {
  return Check(image, index, true, out, result);
}

bool CheckDiskLoad(DiskImage& image, int index, std::FILE* out) {
  return Check(image, index, false, out, nullptr);
}

namespace {

// Whether every sector the run asks for is one of the load's: track index
// t (0-79), C t / 2, H t % 2, R 1-16, going on as ReadSectors goes on.
constexpr bool WithinTheLoad(const SectorRun& run) {
  int t = run.trackIndex, c = run.c, h = run.h, r = run.r;
  for (int i = 0; i < (run.bytes + kSectorBytes - 1) / kSectorBytes; ++i) {
    if (t < 0 || t >= kDiskTracks || c != t / 2 || h != t % 2 || r < kFirstSector ||
        r >= kFirstSector + kSectorsPerTrack)
      return false;
    if (r < kFirstSector + kSectorsPerTrack - 1) {
      ++r;
    } else {
      r = kFirstSector;
      ++t;
      c = t / 2;
      h = t % 2;
    }
  }
  return true;
}

constexpr bool EveryRunWithinTheLoad() {
  for (const SectorRun& run : kFixedExtracts) {
    if (!WithinTheLoad(run)) return false;
  }
  return WithinTheLoad(kShortRecordSector);
}
static_assert(EveryRunWithinTheLoad(),
              "the fixed extracts and the short records are read from sectors of the load");

}  // namespace

bool DescribeNoDisk(DiskImage& image, int index, const char* shownName, char* text, int size,
                    const char* rawOption) {
  // Selected as a run selects it, the lookups are answered from the notes
  // of the walks that the run (or the check) just made.
  if (image.GetMediaType() < 0) return false;
  // The fixed extracts' and the short records' sectors are the load's: its
  // 1,280 are all the run's 1,308 reads ask for.
  unsigned char byte;
  for (int t = 0; t < kDiskTracks; ++t) {
    for (int r = kFirstSector; r < kFirstSector + kSectorsPerTrack; ++r) {
      if (image.ReadSector(t, t / 2, t % 2, r, kSizeCode, &byte, 1) > 0) return false;
    }
  }
  // A read that failed with an error found nothing: it proves no absence.
  if (image.GetReadError() != 0) return false;
  static_assert(kDiskBytes == 327680, "the words give the raw image's size");
  // Exactly the raw image's size: its last byte there, none after it.
  const bool rawSize = !image.IsRaw() && image.ReadData(kDiskBytes - 1, &byte, 1) == 1 &&
                       image.ReadData(kDiskBytes, &byte, 1) == 0;
  // A raw image is the only one of its file: it is never named by number.
  const bool numbered = image.GetImageCount() > 1 || index != 0;
  TextWriter writer(text, size);
  if (image.IsRaw()) {
    writer.Add(Tr("%s holds none of the sectors zelvorin reads: it is not a raw disk image of "
                  "this kind"),
               shownName);
  } else if (numbered && rawSize) {
    // TRANSLATORS: the last %s is the option that reads a raw image ("-f raw").
    writer.Add(Tr("image %d of %s holds none of the sectors zelvorin reads: it is not a D88 disk "
                  "image of this kind; at 327,680 bytes it may be a raw disk image, which %s "
                  "reads"),
               index, shownName, rawOption);
  } else if (numbered) {
    writer.Add(Tr("image %d of %s holds none of the sectors zelvorin reads: it is not a D88 disk "
                  "image of this kind"),
               index, shownName);
  } else if (rawSize) {
    // TRANSLATORS: the last %s is the option that reads a raw image ("-f raw").
    writer.Add(Tr("%s holds none of the sectors zelvorin reads: it is not a D88 disk image of "
                  "this kind; at 327,680 bytes it may be a raw disk image, which %s reads"),
               shownName, rawOption);
  } else {
    writer.Add(
        Tr("%s holds none of the sectors zelvorin reads: it is not a D88 disk image of this kind"),
        shownName);
  }
  return true;
}
