#include "pack/packer.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "common/disk_geometry.h"
#include "common/extraction_check.h"
#include "common/record_names.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "diskimage/d88_layout.h"
#include "platform/platform.h"

namespace {

// The first k in from..to-1 where a and b differ, or to: eight bytes at a
// look, as a file is compared byte by byte many times over.
int NextDifference(const unsigned char* a, const unsigned char* b, int from, int to) {
  int k = from;
  // The word loop stops at the start of the eight bytes that differ, and the byte loop below finds
  // the exact place. With from 0, to 20 and a difference at 13, it stops at k = 8 and the byte
  // loop walks on to 13. The same byte loop handles a tail shorter than eight. The memcpy lets a
  // and b have any alignment.
  for (uint64_t x, y; k + 8 <= to; k += 8) {
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) break;
  }
  while (k < to && a[k] == b[k]) ++k;
  return k;
}

// The first at in from..to-1 that a patch owns, or to: four at a look.
int NextPatched(const short* owners, int from, int to) {
  int at = from;
  // Four two-byte owners fill one 64-bit word, and a free byte has owner 0, so a zero word means
  // that none of the four is patched.
  for (uint64_t word; at + 4 <= to; at += 4) {
    std::memcpy(&word, owners + at, 8);
    if (word != 0) break;
  }
  while (at < to && owners[at] == 0) ++at;
  return at;
}



}  // namespace

// A stretch of consecutive bytes with the same complaint, held open so that it becomes one message
// instead of one per byte; first and last are both inclusive. NoteDisagreement counts them in file
// b. NoteAlteration counts them in file a, the altered one, and leaves position, sector and at
// zero.
struct Packer::Range {
  bool open = false;
  int a = 0, b = 0;         // the two files it concerns
  int first = 0, last = 0;  // the bytes of file b
  int64_t position = 0;     // the container offset of the first
  int sector = 0, at = 0;   // the read sector and byte of the first
};

void Packer::Reset() {
  shownName_ = "";
  alterationAdvice_ = kRemoveAdvice;
  imageStart_ = imageEnd_ = 0;
  raw_ = false;
  // A run's buffers start out zero: what no read delivers stays so.
  std::memset(&original_, 0, sizeof original_);
  std::memset(&rewritten_, 0, sizeof rewritten_);
  outputs_.count = outputs_.records = 0;
  sectors_.Clear();
  ForgetFiles();
}

void Packer::ForgetFiles() {
  rewrittenOutputs_.count = rewrittenOutputs_.records = 0;
  source_ = nullptr;
  std::memset(files_, 0, sizeof files_);
  sourceUsed_ = 0;
  std::memset(sectorPatched_, 0, sizeof sectorPatched_);
  std::memset(patchOwner_, 0, sizeof patchOwner_);
  overlay_ = {};
  messages_.Clear();
}

Packer::Status Packer::Load(DiskImage& image, int index, const char* shownName) {
  shownName_ = shownName;
  // A raw image has no header before its sectors, nor one before each.
  raw_ = image.IsRaw();
  imageStart_ = image.GetImageOffset(index) + (raw_ ? 0 : d88::kImageHeaderSize);
  // A size field of 2^31 or more is taken as the unsigned value it is.
  imageEnd_ = image.GetImageOffset(index) + int64_t{static_cast<uint32_t>(image.GetImageSize())};
  RunTrace trace;
  trace.positions = &positions_;
  trace.reads.noteSector = SectorList::Note;
  trace.reads.context = &sectors_;
  SectorCount count;
  if (!ReadRunBytes(image, &original_, &count, &trace)) {
    messages_.Add(Tr("cannot read %s: %s"), shownName, platform::ErrorText(image.GetReadError()));
    return kFailed;
  }
  char noDisk[PackMessages::kLength];
  if (count.read == 0 && DescribeNoDisk(image, index, shownName, noDisk, sizeof noDisk)) {
    messages_.Add("%s", noDisk);
    return kRefused;
  }
  sectors_.Finish();
  ListRunOutputs(original_.disk, &outputs_);
  // The same reads again, measured: answered from the walks' notes.
  for (int i = 0; i < kFixedExtractCount; ++i)
    ownReads_[i] = MeasureOwnRead(image, kFixedExtracts[i], chunk_);
  ownReads_[kFixedExtractCount] = MeasureOwnRead(image, kShortRecordSector, chunk_);
  return kOk;
}

Packer::OwnRead Packer::MeasureOwnRead(DiskImage& image, const SectorRun& run,
                                       unsigned char* buffer) {
  OwnRead own = {0, run.trackIndex, run.r};
  ReadTrace trace;
  trace.noteSector = [](void* context, int, int, int64_t, int length) {
    *static_cast<int*>(context) += length;
  };
  trace.context = &own.bytes;
  const int whole = ReadRun(image, run, buffer, &trace);
  int c = run.c, h = run.h;
  for (int i = 0; i < whole / kSectorBytes; ++i) image.AdvanceSector(&own.trackIndex, &c, &h, &own.r);
  return own;
}

// Of output's bytes, how many from the start its own read delivered: all
// of a record's (the load's bytes stay where they were read).
int Packer::OwnBytes(const RunOutput& output) const {
  switch (output.kind) {
    case OutputKind::kRecord:
      return output.length;
    case OutputKind::kExtract:
      return ownReads_[output.index].bytes;
    case OutputKind::kShortRecord:
      break;
  }
  const int own = ownReads_[kFixedExtractCount].bytes - output.index * kShortRecordBytes;
  return own < 0 ? 0 : own < output.length ? own : output.length;
}

// The listing takes a plain function, so the packer itself travels as the context.
void Packer::VisitName(const char* name, void* context) {
  static_cast<Packer*>(context)->NoteForeignRecord(name);
}

void Packer::NoteForeignRecord(const char* name) {
  int number;
  const int records = outputs_.records;
  if (!ParseRecordName(name, &number) || number < records) return;
  if (records == 0) {
    messages_.Add(Tr("%s%s is not a record of this image, which has none: the directory was "
                     "extracted from another disk or image"),
                  source_->Prefix(), name);
  } else {
    messages_.Add(Tr("%s%s is not a record of this image, which has %d (ZD000-%s): the directory "
                     "was extracted from another disk or image"),
                  source_->Prefix(), name, records, outputs_.items[records - 1].name);
  }
}

Packer::Status Packer::Inventory(FileSource& source) {
  source_ = &source;
  const int before = messages_.Count();
  if (!source.List(VisitName, this)) {
    const char* prefix = source.Prefix();
    int length = static_cast<int>(std::strlen(prefix));
    if (length > 1 && prefix[length - 1] == '/') --length;
    messages_.Add(Tr("cannot list %.*s: %s"), length, length > 0 ? prefix : ".",
                  platform::ErrorText(errno));
    return kFailed;
  }
  bool refused = messages_.Count() > before, failed = false;
  for (int i = 0; i < outputs_.count; ++i) {
    const RunOutput& output = outputs_.items[i];
    FileState& file = files_[i];
    int64_t size = 0;
    char why[kReasonSize] = "";
    switch (source.Read(output.name, fileBytes_, sizeof fileBytes_, &size, why, sizeof why)) {
      case FileSource::Status::kAbsent:
        continue;
      case FileSource::Status::kFailed:
        failed = true;
        messages_.Add(Tr("cannot read %s%s: %s"), source.Prefix(), output.name,
                      platform::ErrorText(errno));
        continue;
      case FileSource::Status::kRefused:
        refused = true;
        // TRANSLATORS: %s is why, "edited/ZD000 is a FIFO, not a regular file".
        messages_.Add(Tr("%s: it is not read"), why);
        continue;
      case FileSource::Status::kRead:
        break;
    }
    file.present = true;
    if (size != output.length) {
      refused = true;
      const long long bytes = size;
      if (output.kind == OutputKind::kRecord) {
        messages_.Add(Tr("%s is %lld bytes, its record %d: a file cannot grow or shrink"),
                      output.name, bytes, output.length);
      } else if (output.kind == OutputKind::kExtract) {
        messages_.Add(Tr("%s is %lld bytes, the extract %d: a file cannot grow or shrink"),
                      output.name, bytes, output.length);
      } else {
        messages_.Add(Tr("%s is %lld bytes, its short record %d: a file cannot grow or shrink"),
                      output.name, bytes, output.length);
      }
      continue;
    }
    std::memcpy(sourcePool_ + sourceUsed_, fileBytes_, static_cast<size_t>(output.length));
    file.source = sourcePool_ + sourceUsed_;
    sourceUsed_ += output.length;
  }
  return failed ? kFailed : refused ? kRefused : kOk;
}

Packer::Status Packer::Changes() {
  bool refused = false;
  for (int i = 0; i < outputs_.count; ++i) {
    const RunOutput& output = outputs_.items[i];
    FileState& file = files_[i];
    if (file.source == nullptr) continue;
    const unsigned char* bytes = OutputData(original_, output);
    const int64_t* positions = OutputData(positions_, output);
    const int length = output.length;
    for (int k = NextDifference(file.source, bytes, 0, length); k < length;
         k = NextDifference(file.source, bytes, k + 1, length)) {
      file.changed = true;
      int last = k;
      while (last + 1 < length && file.source[last + 1] != bytes[last + 1]) ++last;
      file.changedBytes += last - k + 1;
      // Past what its own read delivered, a file holds stale bytes.
      const int own = OwnBytes(output);
      if (k < own) refused = RefuseUnwritable(output, k, last < own ? last : own - 1) || refused;
      if (last >= own) {
        refused = true;
        const int first = k > own ? k : own;
        // Zeros that no read delivered are said to be so.
        if (positions[first] < 0) {
          RefuseUnwritable(output, first, last);
        } else {
          RefuseStale(output, first, last);
        }
      }
      k = last;
    }
  }
  return refused ? kRefused : kOk;
}

// Refuses bytes first..last of output, changed, where the first of them
// cannot go back to where it was read from; true if so.
bool Packer::RefuseUnwritable(const RunOutput& output, int first, int last) {
  const int64_t p = OutputData(positions_, output)[first];
  const long long at = p;
  if (p < 0) {
    if (first == last) {
      messages_.Add(Tr("%s byte %d: no read of the container delivered it (a sector missing or "
                       "short): it cannot be put back"),
                    output.name, first);
    } else {
      messages_.Add(Tr("%s bytes %d-%d: no read of the container delivered them (a sector "
                       "missing or short): they cannot be put back"),
                    output.name, first, last);
    }
  } else if (p < imageStart_ || p >= imageEnd_) {
    if (first == last) {
      messages_.Add(Tr("%s byte %d lies outside the sector data of the image (container offset "
                       "%lld): writing it would change how the container is read"),
                    output.name, first, at);
    } else {
      messages_.Add(Tr("%s bytes %d-%d lie outside the sector data of the image (container "
                       "offset %lld): writing them would change how the container is read"),
                    output.name, first, last, at);
    }
  } else if (const ReadSectorData* header = raw_ ? nullptr : sectors_.HeaderHolding(p)) {
    if (first == last) {
      messages_.Add(Tr("%s byte %d lies in the sector header of track index %d R %d (container "
                       "offset %lld): writing it would change how the container is read"),
                    output.name, first, header->trackIndex, header->r, at);
    } else {
      messages_.Add(Tr("%s bytes %d-%d lie in the sector header of track index %d R %d "
                       "(container offset %lld): writing them would change how the container "
                       "is read"),
                    output.name, first, last, header->trackIndex, header->r, at);
    }
  } else {
    return false;
  }
  return true;
}

// Refuses bytes first..last of an extract or short record, changed, that
// its own read did not deliver: they are some other sector's, and writing
// them back would change that one.
void Packer::RefuseStale(const RunOutput& output, int first, int last) {
  const OwnRead& own =
      ownReads_[output.kind == OutputKind::kExtract ? output.index : kFixedExtractCount];
  const bool shortSector = own.bytes % kSectorBytes != 0;
  if (first == last && shortSector) {
    messages_.Add(Tr("%s byte %d: the read of %s stops at its short sector, track index %d R %d: "
                     "it is stale, what an earlier read left in the buffer, and cannot be put "
                     "back"),
                  output.name, first, output.name, own.trackIndex, own.r);
  } else if (first == last) {
    messages_.Add(Tr("%s byte %d: the read of %s stops at its missing sector, track index %d R "
                     "%d: it is stale, what an earlier read left in the buffer, and cannot be "
                     "put back"),
                  output.name, first, output.name, own.trackIndex, own.r);
  } else if (shortSector) {
    messages_.Add(Tr("%s bytes %d-%d: the read of %s stops at its short sector, track index %d "
                     "R %d: they are stale, what an earlier read left in the buffer, and cannot "
                     "be put back"),
                  output.name, first, last, output.name, own.trackIndex, own.r);
  } else {
    messages_.Add(Tr("%s bytes %d-%d: the read of %s stops at its missing sector, track index "
                     "%d R %d: they are stale, what an earlier read left in the buffer, and "
                     "cannot be put back"),
                  output.name, first, last, output.name, own.trackIndex, own.r);
  }
}

// Calls visit(k, s, at, count) for each run of count bytes of the file,
// from byte k on, that read sector s holds in order from its offset at: a
// sector is looked for once per run, not once per byte.
template <typename Visit>
void Packer::ForEachHeldRun(int file, Visit visit) const {
  const RunOutput& output = outputs_.items[file];
  const int64_t* positions = OutputData(positions_, output);
  const int length = output.length;
  // Bytes that no read delivered, or that lie in no read sector, are stepped over one at a time
  // and never reach visit.
  for (int k = 0; k < length;) {
    int64_t p = positions[k];
    const ReadSectorData* sector = p < 0 ? nullptr : sectors_.Holding(p);
    if (sector == nullptr) {
      ++k;
      continue;
    }
    int at = static_cast<int>(p - sector->position);
    // A read copies a sector's bytes in order: most runs end with the
    // sector or the file, which one look at the run's last byte confirms.
    int count = sector->length - at < length - k ? sector->length - at : length - k;
    if (positions[k + count - 1] != p + count - 1) {
      count = 1;
      while (k + count < length && at + count < sector->length && positions[k + count] == p + count)
        ++count;
    }
    visit(k, sectors_.IndexOf(sector), at, count);
    k += count;
  }
}

void Packer::NoteDisagreement(Range* range, int owner, int file, int k, int64_t position, int s,
                              int at) {
  // Extends the open range only for the same two files, the next file byte, the next container
  // offset and the same sector, because the message names a single offset and sector. Anything
  // else flushes the old range and opens a new one.
  if (range->open && range->a == owner && range->b == file && k == range->last + 1 &&
      position == range->position + (k - range->first) && s == range->sector) {
    range->last = k;
    return;
  }
  FlushDisagreement(range);
  *range = {true, owner, file, k, k, position, s, at};
}

void Packer::FlushDisagreement(Range* range) {
  if (!range->open) return;
  range->open = false;
  const ReadSectorData& sector = sectors_.At(range->sector);
  const char* a = outputs_.items[range->a].name;
  const char* b = outputs_.items[range->b].name;
  const long long at = range->position;
  const int inSector = range->at, inSectorLast = range->at + (range->last - range->first);
  if (range->first == range->last) {
    messages_.Add(Tr("%s and %s disagree on %s byte %d (container offset %lld, track index %d R "
                     "%d byte %d): edit them alike"),
                  a, b, b, range->first, at, sector.trackIndex, sector.r, inSector);
  } else {
    messages_.Add(Tr("%s and %s disagree on %s bytes %d-%d (container offset %lld, track index "
                     "%d R %d bytes %d-%d): edit them alike"),
                  a, b, b, range->first, range->last, at, sector.trackIndex, sector.r, inSector,
                  inSectorLast);
  }
}

void Packer::NoteAlteration(Range* range, int file, int by, int k) {
  // Asks for no matching offset or sector, as the message names neither, so one range may run
  // across sectors.
  if (range->open && range->a == file && range->b == by && k == range->last + 1) {
    range->last = k;
    return;
  }
  FlushAlteration(range);
  *range = {true, file, by, k, k, 0, 0, 0};
}

void Packer::FlushAlteration(Range* range) {
  if (!range->open) return;
  range->open = false;
  const char* name = outputs_.items[range->a].name;
  const char* by = outputs_.items[range->b].name;
  const int first = range->first, last = range->last;
  if (files_[range->a].changed && first == last) {
    messages_.Add(Tr("%s and %s disagree on %s byte %d, which come from the same container "
                     "bytes: edit them alike"),
                  name, by, name, first);
  } else if (files_[range->a].changed) {
    messages_.Add(Tr("%s and %s disagree on %s bytes %d-%d, which come from the same container "
                     "bytes: edit them alike"),
                  name, by, name, first, last);
  } else if (first == last) {
    // TRANSLATORS: the last %s is advice on what to do.
    messages_.Add(Tr("%s is unchanged, but the change to %s alters its byte %d: %s"), name, by,
                  first, Tr(alterationAdvice_));
  } else {
    messages_.Add(Tr("%s is unchanged, but the change to %s alters its bytes %d-%d: %s"), name, by,
                  first, last, Tr(alterationAdvice_));
  }
}

Packer::Status Packer::Plan() {
  const int before = messages_.Count();
  Range range;
  for (int i = 0; i < outputs_.count; ++i) {
    const FileState& file = files_[i];
    if (!file.changed || file.source == nullptr) continue;
    const unsigned char* bytes = OutputData(original_, outputs_.items[i]);
    const int64_t* positions = OutputData(positions_, outputs_.items[i]);
    ForEachHeldRun(i, [&](int start, int s, int from, int count) {
      if (std::memcmp(file.source + start, bytes + start, static_cast<size_t>(count)) == 0) return;
      for (int k = NextDifference(file.source, bytes, start, start + count); k < start + count;
           k = NextDifference(file.source, bytes, k + 1, start + count)) {
        int at = from + (k - start);
        short& owner = patchOwner_[s][at];
        if (owner != 0 && patchValue_[s][at] != file.source[k]) {
          NoteDisagreement(&range, owner - 1, i, k, positions[k], s, at);
          continue;
        }
        owner = static_cast<short>(i + 1);
        patchValue_[s][at] = file.source[k];
        if (!sectorPatched_[s] || at < patchedFrom_[s]) patchedFrom_[s] = static_cast<short>(at);
        if (!sectorPatched_[s] || at >= patchedTo_[s]) patchedTo_[s] = static_cast<short>(at + 1);
        sectorPatched_[s] = true;
      }
    });
  }
  FlushDisagreement(&range);
  // Every byte of a present file must stay as the file has it.
  for (int i = 0; i < outputs_.count; ++i) {
    const FileState& file = files_[i];
    if (file.source == nullptr) continue;
    const unsigned char* bytes = OutputData(original_, outputs_.items[i]);
    ForEachHeldRun(i, [&](int start, int s, int from, int count) {
      if (!sectorPatched_[s]) return;
      const short* owners = patchOwner_[s];
      // Only where the sector is patched.
      const int first = from > patchedFrom_[s] ? from : patchedFrom_[s];
      const int end = from + count < patchedTo_[s] ? from + count : patchedTo_[s];
      for (int at = NextPatched(owners, first, end); at < end;
           at = NextPatched(owners, at + 1, end)) {
        int k = start + (at - from);
        if (patchValue_[s][at] == file.source[k]) continue;
        // A changed byte's disagreement was told as the patches were made.
        if (file.source[k] != bytes[k]) continue;
        NoteAlteration(&range, i, owners[at] - 1, k);
      }
    });
    FlushAlteration(&range);
  }
  return messages_.Count() > before ? kRefused : kOk;
}

int Packer::FindOutput(const char* name) const {
  // The outputs lie in the order of their places: the records, then every
  // fixed extract and short record. A name that is no output's may still
  // have a place (a record this image lacks): only the same name matches.
  const int place = OutputIndex(name, std::strlen(name));
  const int i = place < kDiskSlots ? place : outputs_.records + (place - kDiskSlots);
  if (place < 0 || i >= outputs_.count || std::strcmp(outputs_.items[i].name, name) != 0) return -1;
  return i;
}

int Packer::ChangedFiles() const {
  int changed = 0;
  for (int i = 0; i < outputs_.count; ++i) changed += files_[i].changed;
  return changed;
}

int Packer::SectorsWritten() const {
  int written = 0;
  for (int s = 0; s < sectors_.Count(); ++s) {
    const short* owners = patchOwner_[s];
    // NextPatched returns kSectorBytes when the sector has no patch, so the comparison adds 1 for
    // a patched sector and 0 for the others.
    written += NextPatched(owners, 0, kSectorBytes) < kSectorBytes;
  }
  return written;
}

void Packer::ApplyPlan(const void* context, int64_t position, unsigned char* bytes, int length) {
  const Packer* packer = static_cast<const Packer*>(context);
  const SectorList& sectors = packer->sectors_;
  for (int s = sectors.FirstReaching(position);
       s < sectors.Count() && sectors.At(s).position < position + length; ++s) {
    if (!packer->sectorPatched_[s]) continue;
    const ReadSectorData& sector = sectors.At(s);
    for (int k = packer->patchedFrom_[s]; k < packer->patchedTo_[s]; ++k) {
      int64_t p = sector.position + k;
      if (packer->patchOwner_[s][k] != 0 && p >= position && p < position + length)
        bytes[p - position] = packer->patchValue_[s][k];
    }
  }
}

Packer::Status Packer::WriteCopy(DiskImage& image, FileReplacement& out, const char* outName) {
  // The container whole (its holes kept where the system can), then the
  // planned sectors over it: the copy costs what the container's data
  // costs, and what changes.
  std::FILE* container = image.GetStream();
  if (container == nullptr || !out.CopyFrom(container)) {
    messages_.Add(Tr("cannot write %s: %s"), outName,
                  platform::ErrorText(container == nullptr ? EBADF : errno));
    return kFailed;
  }
  for (int s = 0; s < sectors_.Count(); ++s) {
    if (!sectorPatched_[s]) continue;
    const ReadSectorData& sector = sectors_.At(s);
    int got = image.ReadData(sector.position, chunk_, sector.length);
    if (image.GetReadError() != 0 || got != sector.length) {
      messages_.Add(Tr("cannot read %s: %s"), shownName_,
                    platform::ErrorText(image.GetReadError() != 0 ? image.GetReadError() : EIO));
      return kFailed;
    }
    ApplyPlan(this, sector.position, chunk_, got);
    if (!out.WriteAt(sector.position, chunk_, static_cast<size_t>(got))) {
      messages_.Add(Tr("cannot write %s: %s"), outName, platform::ErrorText(errno));
      return kFailed;
    }
  }
  return kOk;
}

void Packer::Overlay(DiskImage& image, bool on) {
  // The overlay carries this as its context, so the packer must stay alive and in place while the
  // overlay is on. It reads the patches at each call and takes no copy of them.
  overlay_ = {ApplyPlan, this};
  image.SetOverlay(on ? &overlay_ : nullptr);
}

// The changed file and its byte that put a new value at position, or -1.
int Packer::FileByteAt(int file, int64_t position) const {
  const RunOutput& output = outputs_.items[file];
  const int64_t* positions = OutputData(positions_, output);
  const unsigned char* bytes = OutputData(original_, output);
  for (int k = 0; k < output.length; ++k) {
    if (positions[k] == position && files_[file].source[k] != bytes[k]) return k;
  }
  return -1;
}

Packer::Status Packer::CompareRecords() {
  // Says which file's byte, changed, moves a record: of the loaded disk
  // from offset on (within length), the first byte the copy changes into
  // or out of a record's start (its first) or a 0xFD.
  struct Cause {
    const char* name = nullptr;  // the file whose changed byte moves it; nullptr: none found
    int byte = 0;
  };
  auto cause = [&](int offset, int length) {
    Cause found;
    for (int k = 0; k < length && offset + k < kDiskBytes; ++k) {
      int d = offset + k;
      unsigned char was = original_.disk[d], now = rewritten_.disk[d];
      bool starts = k == 0 && (was == kRecordStart) != (now == kRecordStart);
      if (!starts && (was == kRecordMark) == (now == kRecordMark)) continue;
      for (int i = 0; i < outputs_.count; ++i) {
        if (!files_[i].changed || files_[i].source == nullptr) continue;
        int byte = FileByteAt(i, positions_.disk[d]);
        if (byte < 0) continue;
        found.name = outputs_.items[i].name;
        found.byte = byte;
        return found;
      }
      break;
    }
    return found;
  };
  const RunOutputs& was = outputs_;
  const RunOutputs& now = rewrittenOutputs_;
  for (int i = 0, j = 0; i < was.records || j < now.records; ++i, ++j) {
    const RunOutput* before = i < was.records ? &was.items[i] : nullptr;
    const RunOutput* after = j < now.records ? &now.items[j] : nullptr;
    if (after == nullptr || (before != nullptr && before->index < after->index)) {
      const int slot = before->index;
      const Cause by = cause(slot * kSectorBytes, before->length);
      const int trk = slot / kSectorsPerTrack + 1, sec = slot % kSectorsPerTrack + 1;
      if (by.name != nullptr) {
        messages_.Add(Tr("the edit changes the records: %s byte %d would make %s (trk=%02d "
                         "sec=%2d) no longer start a record"),
                      by.name, by.byte, before->name, trk, sec);
      } else {
        messages_.Add(Tr("the edit changes the records: it would make %s (trk=%02d sec=%2d) no "
                         "longer start a record"),
                      before->name, trk, sec);
      }
      return kRefused;
    }
    if (before == nullptr || after->index < before->index) {
      const int slot = after->index;
      const Cause by = cause(slot * kSectorBytes, after->length);
      const int trk = slot / kSectorsPerTrack + 1, sec = slot % kSectorsPerTrack + 1;
      if (by.name != nullptr) {
        messages_.Add(Tr("the edit changes the records: %s byte %d would make a new record start "
                         "at trk=%02d sec=%2d, numbered %s"),
                      by.name, by.byte, trk, sec, after->name);
      } else {
        messages_.Add(Tr("the edit changes the records: it would make a new record start at "
                         "trk=%02d sec=%2d, numbered %s"),
                      trk, sec, after->name);
      }
      return kRefused;
    }
    if (before->length != after->length) {
      const int longer = before->length > after->length ? before->length : after->length;
      const Cause by = cause(before->index * kSectorBytes, longer);
      if (by.name != nullptr) {
        messages_.Add(Tr("the edit changes the records: %s byte %d would make %s end at its byte "
                         "%d (its fifth 0xFD), not at byte %d: %d bytes, not %d"),
                      by.name, by.byte, before->name, after->length - 1, before->length - 1,
                      after->length, before->length);
      } else {
        messages_.Add(Tr("the edit changes the records: it would make %s end at its byte %d (its "
                         "fifth 0xFD), not at byte %d: %d bytes, not %d"),
                      before->name, after->length - 1, before->length - 1, after->length,
                      before->length);
      }
      return kRefused;
    }
  }
  return kOk;
}

Packer::Status Packer::Verify(DiskImage& written, int index) {
  std::memset(&rewritten_, 0, sizeof rewritten_);  // as at the start of a run
  SelectForExtraction(written, index);
  SectorCount count;
  if (!ReadRunBytes(written, &rewritten_, &count)) {
    messages_.Add(Tr("cannot read back what would be written: %s"),
                  platform::ErrorText(written.GetReadError()));
    return kFailed;
  }
  ListRunOutputs(rewritten_.disk, &rewrittenOutputs_);
  if (CompareRecords() != kOk) return kRefused;
  // The same records, so the same outputs at the same places.
  const int before = messages_.Count();
  for (int i = 0; i < outputs_.count; ++i) {
    const unsigned char* source = files_[i].source;
    if (source == nullptr) continue;
    const RunOutput& output = rewrittenOutputs_.items[i];
    const unsigned char* now = OutputData(rewritten_, output);
    int k = NextDifference(now, source, 0, output.length);
    if (k < output.length) {
      messages_.Add(Tr("%s byte %d would be 0x%02X, not 0x%02X as in the directory"), output.name,
                    k, now[k], source[k]);
    }
  }
  return messages_.Count() > before ? kRefused : kOk;
}

void Packer::FormatChange(int i, char* line, int size, const Translator& words) const {
  int file = 0;
  for (int seen = -1; file < outputs_.count; ++file) {
    if (files_[file].changed && ++seen == i) break;
  }
  const RunOutput& output = outputs_.items[file];
  const unsigned char* source = files_[file].source;
  const unsigned char* bytes = OutputData(original_, output);
  const int64_t* positions = OutputData(positions_, output);
  TextWriter writer(line, size);
  char head[64];
  FormatOutputLine(output, head, sizeof head);
  const int changed = files_[file].changedBytes;
  // The sectors the changed bytes lie in, "track index 3 R 5-6, track index
  // 4 R 1"; cut short, the line is cut short as well.
  char places[4096];
  TextWriter list(places, sizeof places);
  // TRANSLATORS: joins the places of a report line, "track index 3 R 5-6"
  // and "track index 4 R 1" in "12 bytes in track index 3 R 5-6, track
  // index 4 R 1".
  const char* separator = words.Translate(", ");
  int track = -1, first = -1, last = -1;
  for (int k = NextDifference(source, bytes, 0, output.length);;
       k = NextDifference(source, bytes, k + 1, output.length)) {
    const ReadSectorData* sector = k < output.length ? sectors_.Holding(positions[k]) : nullptr;
    if (sector == nullptr && k < output.length) continue;
    if (sector != nullptr && sector->trackIndex == track &&
        (sector->r == last || sector->r == last + 1)) {
      last = sector->r;
      continue;
    }
    if (track >= 0) {
      if (list.Length() > 0) list.Add("%s", separator);
      list.Add(words.Translate("track index %d R %d"), track, first);
      if (last != first) list.Add("-%d", last);
    }
    if (sector == nullptr) break;
    track = sector->trackIndex;
    first = last = sector->r;
  }
  // TRANSLATORS: "ZD003 trk=04 sec= 5 size= 700: 12 bytes in track index 3
  // R 5-6, track index 4 R 1": the file's line, how many bytes changed, and
  // the places, joined as above.
  writer.Add(words.TranslatePlural("%s: %d byte in %s", "%s: %d bytes in %s",
                                   static_cast<unsigned long>(changed)),
             output.kind == OutputKind::kRecord ? head : output.name, changed, places);
}
