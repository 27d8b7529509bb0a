#include "diskimage/disk_image.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "diskimage/raw_layout.h"
#include "platform/platform.h"

using namespace d88;

namespace {

// A record count is a u16, so a walk that has passed this many records
// without one whose count ends the track is running through garbage.
constexpr int kMaxRecordWalk = 65535;

struct SectorHeader {
  int c, h, r, n;
  int recordCount;
  int density, deleted, status;
  int dataLength;
};

bool ReadSectorHeader(FileWindow* file, SectorHeader* header) {
  unsigned char bytes[kSectorHeaderSize];
  if (file->Read(bytes, kSectorHeaderSize) < kSectorHeaderSize) return false;
  header->c = bytes[kCylinderOffset];
  header->h = bytes[kHeadOffset];
  header->r = bytes[kSectorOffset];
  header->n = bytes[kSizeCodeOffset];
  header->recordCount = GetLe16(bytes + kRecordCountOffset);
  header->density = bytes[kDensityOffset];
  header->deleted = bytes[kDeletedOffset];
  header->status = bytes[kStatusOffset];
  header->dataLength = GetLe16(bytes + kDataLengthOffset);
  return true;
}

}  // namespace

bool DiskImage::Open(const char* path) {
  file_.Close();
  imageCount_ = 0;
  rawSize_ = -1;
  Deselect();
  if (path == nullptr) return true;  // the name outlives the closing Open

  return OpenStream(platform::OpenForReading(path));
}

bool DiskImage::AdoptStream(std::FILE* stream) {
  int error = errno;  // of the open that gave no stream, if none
  file_.Close();
  imageCount_ = 0;
  rawSize_ = -1;
  Deselect();
  name_[0] = '\0';
  if (!file_.Adopt(stream)) {
    errno = error;
    return false;
  }
  return true;
}

void DiskImage::AdoptBytes(const unsigned char* bytes, int64_t size) {
  file_.Close();
  imageCount_ = 0;
  rawSize_ = -1;
  Deselect();
  name_[0] = '\0';
  file_.AdoptBytes(bytes, size);
}

bool DiskImage::OpenStream(std::FILE* stream) { return AdoptStream(stream) && WalkChain(); }

bool DiskImage::OpenMemory(const unsigned char* bytes, int64_t size) {
  AdoptBytes(bytes, size);
  return WalkChain();
}

bool DiskImage::OpenRawMemory(const unsigned char* bytes, int64_t size) {
  AdoptBytes(bytes, size);
  BeginRaw(size > 0 ? size : 0);
  return true;
}

void DiskImage::BeginRaw(int64_t size) {
  rawSize_ = size;
  imageOffsets_[0] = 0;
  imageCount_ = 1;
}

bool DiskImage::OpenRaw(const char* path) {
  file_.Close();  // first, so that errno is the open's
  return OpenRawStream(platform::OpenForReading(path));
}

bool DiskImage::OpenRawStream(std::FILE* stream) {
  if (!AdoptStream(stream)) return false;
  // A directory, or a device that fails, says so at its first read.
  unsigned char first;
  file_.Read(&first, 1);
  int64_t size = file_.HadError() ? -1 : platform::StreamSize(stream);
  if (size < 0) {
    int error = file_.HadError() ? file_.ReadErrno() : errno;
    file_.Close();
    errno = error;
    return false;
  }
  BeginRaw(size);
  return true;
}

bool DiskImage::WalkChain() {
  int64_t offset = 0;
  int count = 0;
  while (count < kMaxImages) {
    imageOffsets_[count] = static_cast<int>(offset);
    file_.Seek(offset);
    unsigned char header[kImageHeaderSize];
    if (file_.Read(header, kImageHeaderSize) < kImageHeaderSize) break;
    ++count;
    // Image sizes are signed; a chain that would leave 0..2^31-1 ends here.
    int64_t next = offset + GetSignedLe32(header + kImageSizeOffset);
    if (next < 0 || next > INT32_MAX) break;
    offset = next;
  }
  if (file_.HadError()) {  // a directory, or a device that fails
    int error = file_.ReadErrno();
    file_.Close();
    errno = error;
    return false;
  }
  imageCount_ = count;
  return true;
}

void DiskImage::ForgetTracks() {
  for (TrackNote& note : notes_) note.start = -1;
  nextNote_ = 0;
}

void DiskImage::Deselect() {
  ForgetTracks();
  imageOffset_ = -1;
  mediaType_ = -1;
  writeProtect_ = -1;
  imageSize_ = 0;
}

bool DiskImage::SelectImage(int index) {
  if (!file_.IsOpen()) return false;  // closed: already deselected
  Deselect();
  name_[0] = '\0';
  if (index < 0 || index >= imageCount_) return false;
  if (IsRaw()) {
    imageOffset_ = 0;
    for (int i = 0; i < kTrackCount; ++i)
      trackTable_[i] = i < raw::kTracks ? raw::StandardTrackEntry(i) : 0;
    mediaType_ = raw::kMediaType;
    writeProtect_ = 0;
    imageSize_ = rawSize_ < INT32_MAX ? static_cast<int>(rawSize_) : INT32_MAX;
    return true;
  }

  unsigned char header[kImageHeaderSize];
  file_.Seek(imageOffsets_[index]);
  if (file_.Read(header, kImageHeaderSize) < kImageHeaderSize) return false;

  imageOffset_ = imageOffsets_[index];
  for (int i = 0; i < kTrackCount; ++i)
    trackTable_[i] = GetSignedLe32(header + kTrackTableOffset + kTrackEntrySize * i);
  mediaType_ = header[kMediaTypeOffset];
  writeProtect_ = header[kWriteProtectOffset];
  imageSize_ = GetSignedLe32(header + kImageSizeOffset);
  int length = 0;
  while (length < kNameLength && header[kNameOffset + length] != '\0') ++length;
  std::memcpy(name_, header + kNameOffset, length);
  name_[length] = '\0';
  return true;
}

void DiskImage::SetSectorRange(int first, int last) {
  firstSector_ = first;
  lastSector_ = last;
}

bool DiskImage::FindTrack(int trackIndex, int64_t* position) const {
  if (!file_.IsOpen() || imageOffset_ == -1) return false;
  if (trackIndex < 0 || trackIndex >= kTrackCount) return false;
  int entry = trackTable_[trackIndex];
  // Equal to the image size is allowed: a track may start at the image's
  // end. A negative entry would point before the image.
  if (entry <= 0 || entry > imageSize_) return false;
  *position = int64_t{imageOffset_} + entry;
  return true;
}

bool DiskImage::FindRawSector(int trackIndex, int c, int h, int r, int n,
                              SectorRecord* record) const {
  if (!file_.IsOpen() || imageOffset_ == -1) return false;
  if (trackIndex < 0 || trackIndex >= raw::kTracks) return false;
  if (c != trackIndex / 2 || h != trackIndex % 2 || n != raw::kSizeCode) return false;
  if (r < raw::kFirstSector || r >= raw::kFirstSector + raw::kSectorsPerTrack) return false;
  // A sector the file ends inside is there, and short, as the last record
  // of a D88 file cut short is.
  const int64_t position = raw::SectorPosition(trackIndex, r);
  if (position >= rawSize_) return false;
  *record = {c, h, r, n, 0, 0, 0, position, raw::kSectorSize};
  return true;
}

bool DiskImage::FindSector(int trackIndex, int c, int h, int r, int n, SectorRecord* record) {
  if (IsRaw()) return FindRawSector(trackIndex, c, h, r, n, record);
  int64_t start;
  if (!FindTrack(trackIndex, &start)) return false;
  // IDs are bytes: no record matches a value outside 0-255.
  for (int field : {c, h, r, n}) {
    if (field < 0 || field > 255) return false;
  }
  const TrackNote& note = NoteTrack(start, c, h, n);
  if (note.dataPosition[r] < 0) return false;
  record->c = c;
  record->h = h;
  record->r = r;
  record->n = n;
  record->density = note.flags[r][0];
  record->deleted = note.flags[r][1];
  record->status = note.flags[r][2];
  record->dataPosition = note.dataPosition[r];
  record->dataLength = note.dataLength[r];
  return true;
}

int DiskImage::ReadSector(int trackIndex, int c, int h, int r, int n, unsigned char* buffer,
                          int maxLength) {
  SectorRecord record;
  if (!FindSector(trackIndex, c, h, r, n, &record)) return 0;
  int take = record.dataLength < maxLength ? record.dataLength : maxLength;
  if (take <= 0) return 0;
  return ReadData(record.dataPosition, buffer, take);
}

void DiskImage::SetOverlay(const ReadOverlay* overlay) {
  file_.SetOverlay(overlay);
  ForgetTracks();
}

int DiskImage::ReadData(int64_t position, unsigned char* buffer, int length) {
  if (!file_.IsOpen() || length <= 0) return 0;
  file_.Seek(position);
  return file_.Read(buffer, length);
}

const DiskImage::TrackNote* DiskImage::FindNote(int64_t start, int c, int h, int n) const {
  for (const TrackNote& note : notes_) {
    if (note.start == start && note.c == c && note.h == h && note.n == n) return &note;
  }
  return nullptr;
}

DiskImage::TrackNote& DiskImage::BeginNote(int64_t start, int c, int h, int n) {
  TrackNote& note = notes_[nextNote_];
  nextNote_ = (nextNote_ + 1) % kTrackNotes;
  note.start = start;
  note.c = c;
  note.h = h;
  note.n = n;
  for (int64_t& position : note.dataPosition) position = -1;
  return note;
}

const DiskImage::TrackNote& DiskImage::NoteTrack(int64_t start, int c, int h, int n) {
  if (const TrackNote* known = FindNote(start, c, h, n)) return *known;
  // The walk's end does not depend on the key either, so it notes every
  // other (C, H, N) it passes that has no note yet, while the table has
  // room for this walk's notes: a track that many track entries share is
  // then walked a few times, not once for each key asked for. Only the keys
  // after the one asked for are taken: lookups tend to go on in the order
  // the records lie (track by track, as the load reads them). A key already
  // met before it is not: its note would miss those first records. So the
  // keys met before are kept, as many as fit; past that, no other key is
  // noted in this walk.
  TrackNote* walking[kTrackNotes];
  int count = 0;
  walking[count++] = &BeginNote(start, c, h, n);
  bool metAsked = false;
  constexpr int kKeysBefore = 128;
  uint32_t keysBefore[kKeysBefore];
  int before = 0;
  bool tooManyBefore = false;
  file_.Seek(start);
  for (int i = 0; i < kMaxRecordWalk; ++i) {
    SectorHeader header;
    if (!ReadSectorHeader(&file_, &header)) break;
    // Tested before the ID, so a record with a count of 0 never matches.
    if (header.recordCount == 0) break;
    TrackNote* note = nullptr;
    for (int j = 0; j < count && note == nullptr; ++j) {
      TrackNote* candidate = walking[j];
      if (candidate->c == header.c && candidate->h == header.h && candidate->n == header.n)
        note = candidate;
    }
    if (note == walking[0]) metAsked = true;
    const uint32_t key = static_cast<uint32_t>(header.c << 16 | header.h << 8 | header.n);
    bool metBefore = false;
    for (int j = 0; j < before && !metBefore; ++j) metBefore = keysBefore[j] == key;
    if (!metAsked && !metBefore) {
      if (before < kKeysBefore) {
        keysBefore[before++] = key;
      } else {
        tooManyBefore = true;
      }
    }
    if (note == nullptr && metAsked && !metBefore && !tooManyBefore && count < kTrackNotes &&
        FindNote(start, header.c, header.h, header.n) == nullptr) {
      note = walking[count++] = &BeginNote(start, header.c, header.h, header.n);
    }
    if (note != nullptr && note->dataPosition[header.r] < 0) {
      note->dataPosition[header.r] = file_.Tell();
      note->dataLength[header.r] = static_cast<uint16_t>(header.dataLength);
      note->flags[header.r][0] = static_cast<uint8_t>(header.density);
      note->flags[header.r][1] = static_cast<uint8_t>(header.deleted);
      note->flags[header.r][2] = static_cast<uint8_t>(header.status);
    }
    file_.Skip(header.dataLength);
    if (i == header.recordCount - 1) break;
  }
  // A walk that a failing read may have cut short is not kept.
  if (file_.HadError()) {
    for (int j = 0; j < count; ++j) walking[j]->start = -1;
  }
  return *walking[0];
}

int DiskImage::ReadSectors(int trackIndex, int c, int h, int r, int n, unsigned char* buffer,
                           int length, const ReadTrace* trace) {
  if (n < 0 || n > kMaxSizeCode) return 0;
  const int sectorSize = kSectorSizeBase << n;
  int done = 0;
  while (done < length) {
    int chunk = length - done < sectorSize ? length - done : sectorSize;
    int got = 0;
    SectorRecord record;
    if (FindSector(trackIndex, c, h, r, n, &record)) {
      int take = record.dataLength < chunk ? record.dataLength : chunk;
      got = ReadData(record.dataPosition, buffer + done, take);
    }
    if (trace != nullptr && got > 0) {
      if (trace->positions != nullptr) {
        for (int i = 0; i < got; ++i) trace->positions[done + i] = record.dataPosition + i;
      }
      if (trace->noteSector != nullptr)
        trace->noteSector(trace->context, trackIndex, r, record.dataPosition, got);
    }
    if (got < chunk) return done;
    done += chunk;
    AdvanceSector(&trackIndex, &c, &h, &r);
  }
  return done;
}

void DiskImage::AdvanceSector(int* trackIndex, int* c, int* h, int* r) const {
  // The test is equality: a run that starts above the last sector keeps
  // counting r upward on the same track. Any head but 0 is the second side.
  if (*r != lastSector_) {
    ++*r;
    return;
  }
  ++*trackIndex;
  if (*h == 0) {
    *h = 1;
  } else {
    *h = 0;
    ++*c;
  }
  *r = firstSector_;
}

int DiskImage::ListSectorRecords(int trackIndex, SectorRecord* out, int maxRecords) {
  return WalkListing(trackIndex, out, maxRecords, false, nullptr);
}

int DiskImage::CountSectorRecords(int trackIndex) {
  return WalkListing(trackIndex, nullptr, 0, true, nullptr);
}

int DiskImage::VisitSectorRecords(int trackIndex, const RecordVisitor& visitor) {
  return WalkListing(trackIndex, nullptr, 0, true, &visitor);
}

int DiskImage::GetTrackEntry(int trackIndex) const {
  if (imageOffset_ == -1 || trackIndex < 0 || trackIndex >= kTrackCount) return 0;
  return trackTable_[trackIndex];
}

int DiskImage::WalkListing(int trackIndex, SectorRecord* out, int maxRecords, bool toEnd,
                           const RecordVisitor* visitor) {
  if (IsRaw()) {
    int count = 0;
    SectorRecord record;
    for (int r = raw::kFirstSector; r < raw::kFirstSector + raw::kSectorsPerTrack; ++r) {
      if (!toEnd && count >= maxRecords) break;
      if (!FindRawSector(trackIndex, trackIndex / 2, trackIndex % 2, r, raw::kSizeCode, &record))
        break;
      if (count < maxRecords) out[count] = record;
      if (visitor != nullptr) visitor->visit(visitor->context, record);
      ++count;
    }
    return count;
  }
  int64_t position;
  if (!FindTrack(trackIndex, &position)) return 0;
  file_.Seek(position);
  int count = 0;
  for (int i = 0; i < kMaxRecordWalk && (toEnd || count < maxRecords); ++i) {
    SectorHeader header;
    if (!ReadSectorHeader(&file_, &header)) break;
    if (count < maxRecords || visitor != nullptr) {
      SectorRecord record;
      record.c = header.c;
      record.h = header.h;
      record.r = header.r;
      record.n = header.n;
      record.density = header.density;
      record.deleted = header.deleted;
      record.status = header.status;
      record.dataPosition = file_.Tell();
      record.dataLength = header.dataLength;
      if (count < maxRecords) out[count] = record;
      if (visitor != nullptr) visitor->visit(visitor->context, record);
    }
    ++count;
    file_.Skip(header.dataLength);
    if (i == header.recordCount - 1) break;
  }
  return count;
}

int DiskImage::ListSectorIds(int trackIndex, unsigned char* out, int outLength) {
  if (IsRaw()) {
    SectorRecord records[raw::kSectorsPerTrack];
    int room = outLength / kSectorIdSize;
    int count = WalkListing(trackIndex, records,
                            room < raw::kSectorsPerTrack ? room : raw::kSectorsPerTrack, false,
                            nullptr);
    for (int i = 0; i < count; ++i) {
      unsigned char* id = out + kSectorIdSize * i;
      id[kCylinderOffset] = static_cast<unsigned char>(records[i].c);
      id[kHeadOffset] = static_cast<unsigned char>(records[i].h);
      id[kSectorOffset] = static_cast<unsigned char>(records[i].r);
      id[kSizeCodeOffset] = static_cast<unsigned char>(records[i].n);
    }
    return count * kSectorIdSize;
  }
  int64_t position;
  if (!FindTrack(trackIndex, &position)) return 0;
  file_.Seek(position);
  int written = 0;
  for (int i = 0; written + kSectorIdSize <= outLength; ++i) {
    SectorHeader header;
    if (!ReadSectorHeader(&file_, &header)) break;
    unsigned char* id = out + written;
    id[kCylinderOffset] = static_cast<unsigned char>(header.c);
    id[kHeadOffset] = static_cast<unsigned char>(header.h);
    id[kSectorOffset] = static_cast<unsigned char>(header.r);
    id[kSizeCodeOffset] = static_cast<unsigned char>(header.n);
    written += kSectorIdSize;
    file_.Skip(header.dataLength);
    if (i == header.recordCount - 1) break;
  }
  return written;
}
