// Reads sectors by ID from one image of a D88 container.
//
// Open a container, SelectImage one of its images, optionally
// SetSectorRange, then read. A lookup finds the first record in container
// order with the ID asked for, walking the track's sector records from the
// first one. Where a walk ends does not depend on the ID looked for (a
// record count of 0, the record whose count says it is the last, the walk
// bound, the end of the file), so one walk notes where the data of every R
// lies, for its (C, H, N) and for the others it passes (while the notes
// have room), and later lookups with the same track start, C, H and N are
// answered from those notes: the same records, the same byte
// counts, the data read from the file again. The reader keeps its last 96
// notes in the object and forgets them on Open and SelectImage. Failure is reported only by return value (false, or a byte
// count of 0); the reader never prints, throws or allocates. Not for use
// from two threads at once.
//
// OpenRaw opens a raw 2D image (raw_layout.h) instead: a container of one
// image that every call answers for as for a standard D88 image of the
// same disk, whose sectors the file holds in part (short) or not at all
// (missing) where it ends early.
#ifndef ZELVORIN_DISKIMAGE_DISK_IMAGE_H_
#define ZELVORIN_DISKIMAGE_DISK_IMAGE_H_

#include <cstdint>
#include <cstdio>

#include "diskimage/d88_layout.h"
#include "diskimage/file_window.h"

// One sector record of a track: its ID, the header's bytes 6-8 and where
// its data lies in the file.
struct SectorRecord {
  int c, h, r, n;
  int density;  // 0x00 double, 0x40 single
  int deleted;  // 0x10: the deleted-data mark
  int status;   // the FDC status of the original read; 0x00 and 0x10 are clean
  int64_t dataPosition;
  int dataLength;
};

// Told each record of a walk: visit(context, record).
struct RecordVisitor {
  void (*visit)(void* context, const SectorRecord& record);
  void* context;
};

// Told where the bytes of a ReadSectors came from: for every byte it
// copies into buffer[i], positions[i] (if set) gets the byte's file
// position; noteSector (if set) is called with context for each record
// whose data it copies, with the bytes it took (those of a short sector
// too).
struct ReadTrace {
  int64_t* positions = nullptr;
  void (*noteSector)(void* context, int trackIndex, int r, int64_t position, int length) = nullptr;
  void* context = nullptr;
};

// Bytes laid over the container's as they are read, so that the reader
// sees a changed copy without one being written: apply(context, position,
// bytes, length) changes the length bytes read from file position on.
struct ReadOverlay {
  void (*apply)(const void* context, int64_t position, unsigned char* bytes, int length);
  const void* context;
};

class DiskImage {
 public:
  DiskImage() = default;
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  // With a path: closes any open container, opens this one and walks its
  // image chain; false if the file cannot be opened or reading it fails
  // with an error (errno then tells why). A file with no complete image
  // header opens with an image count of 0. With nullptr (the closing
  // Open): closes the container and returns true. Both forms leave
  // nothing selected; only the closing one keeps the last image's name.
  bool Open(const char* path);

  // Open with a stream already open for binary reading (standard input, a
  // temporary copy), which the reader then owns and closes. False for
  // nullptr, leaving errno as the open that failed set it.
  bool OpenStream(std::FILE* stream);

  // Open for a raw 2D image at path, or in stream (owned as by
  // OpenStream): one image, at offset 0, whose size is the file's (at most
  // 2^31 - 1 as the image size). False, with errno set, if it cannot be
  // opened, its size cannot be told, or its first read fails with an
  // error.
  bool OpenRaw(const char* path);
  bool OpenRawStream(std::FILE* stream);

  // Open and OpenRaw over size bytes in memory, read as a file of those
  // bytes: the caller keeps them alive and unchanged until the next Open.
  // True: memory has no read errors.
  bool OpenMemory(const unsigned char* bytes, int64_t size);
  bool OpenRawMemory(const unsigned char* bytes, int64_t size);

  // The size of the raw image's file since OpenRaw; -1 while a D88
  // container or nothing is open.
  int64_t GetRawSize() const { return rawSize_; }
  bool IsRaw() const { return rawSize_ >= 0; }

  // The errno of the first read or seek of the container that failed with
  // an error (not at the end of the file) since Open; 0 if none did. A read
  // that fails so returns fewer bytes, as if the sector were missing, so a
  // caller that must tell the two apart asks here after reading.
  int GetReadError() const { return file_.ReadErrno(); }

  // Every read of the container from now on sees overlay's bytes over the
  // file's (nullptr: the file's own); the notes of walks made so far are
  // forgotten. Open keeps it.
  void SetOverlay(const ReadOverlay* overlay);

  // The open container's stream (nullptr if none, or if it is in memory),
  // for a caller that copies the container whole; its position is the
  // reader's to move.
  std::FILE* GetStream() const { return file_.Stream(); }

  // Images found by the last Open, 0 to 64.
  int GetImageCount() const { return imageCount_; }

  // The file offset of image index of the chain; -1 for one that is not
  // there.
  int64_t GetImageOffset(int index) const {
    return index >= 0 && index < imageCount_ ? imageOffsets_[index] : -1;
  }

  // Deselects, then selects image index (0-based, chain order). False if
  // index is out of range or its header is cut short, leaving nothing
  // selected and an empty name; false and no change if no container is
  // open.
  bool SelectImage(int index);

  // After sector last, a run of ReadSectors goes on with sector first of
  // the next track. Defaults: 1 and 16.
  void SetSectorRange(int first, int last);

  // Copies the data of sector (c, h, r, n) of the track into buffer, at most
  // maxLength bytes. Returns the bytes copied: the smaller of the sector's
  // data length and maxLength, fewer if the file ends inside the data, and 0
  // if nothing is selected, the track is absent or out of range, or the
  // sector is not found.
  int ReadSector(int trackIndex, int c, int h, int r, int n, unsigned char* buffer, int maxLength);

  // The record ReadSector reads for (c, h, r, n): the first match, found by
  // the same walk and notes. False where ReadSector finds none (nothing
  // selected, the track unusable, no such record).
  bool FindSector(int trackIndex, int c, int h, int r, int n, SectorRecord* record);

  // Copies up to length bytes of the container from position (the data of
  // a record that FindSector or ListSectorRecords gave) into buffer;
  // returns the bytes copied, fewer at the end of the file.
  int ReadData(int64_t position, unsigned char* buffer, int length);

  // Reads length bytes from consecutive sectors of 128 << n bytes, starting
  // with (c, h, r, n). After sector last the run moves to the next track
  // index and the other side (head 0 -> 1, other heads -> 0 of the next
  // cylinder) at sector first. Returns the bytes of the sectors read whole
  // (the last one up to length); the bytes of a short sector are in buffer
  // but not counted. 0 for a size code outside 0-23. A trace is told where
  // the bytes came from.
  int ReadSectors(int trackIndex, int c, int h, int r, int n, unsigned char* buffer, int length,
                  const ReadTrace* trace = nullptr);

  // Moves (trackIndex, c, h, r) to the sector a run reads next: r + 1, or
  // after sector last, sector first of the next track index and side.
  void AdvanceSector(int* trackIndex, int* c, int* h, int* r) const;

  // The selected image's name, at most 16 characters; empty before the
  // first selection, after Open with a path and after a SelectImage that
  // failed on an open container. The closing Open keeps it.
  const char* GetImageName() const { return name_; }

  // The selected image's image size field; 0 when none is selected,
  // including after the closing Open.
  int GetImageSize() const { return imageSize_; }

  // The selected image's media type byte, or -1 when none is selected and
  // after the closing Open.
  int GetMediaType() const { return mediaType_; }

  // The selected image's write-protect byte (0x00: not protected), or -1
  // when none is selected.
  int GetWriteProtect() const { return writeProtect_; }

  // Writes C, H, R, N of the track's records in container order, four bytes
  // a record, while whole entries fit in outLength. Unlike ReadSector it
  // goes on past a record count of 0. Returns the bytes written; 0 for a
  // track that ReadSector could not read.
  int ListSectorIds(int trackIndex, unsigned char* out, int outLength);

  // The track's records in container order, walked as ListSectorIds walks
  // them, while maxRecords fit in out. Returns how many it wrote; 0 for a
  // track that ReadSector could not read.
  int ListSectorRecords(int trackIndex, SectorRecord* out, int maxRecords);

  // How many records the same walk reaches with unlimited room, at most
  // 65,535.
  int CountSectorRecords(int trackIndex);

  // Tells visitor each record that walk reaches, in container order, and
  // returns how many: every record of a track, in no room of the caller's.
  // The visitor must not call the reader.
  int VisitSectorRecords(int trackIndex, const RecordVisitor& visitor);

  // The selected image's track table entry for trackIndex; 0 when the
  // track is absent, out of range or nothing is selected. Tracks with one
  // entry are the same records. A raw image has the entries of a standard
  // image (raw::StandardTrackEntry) for track indexes 0-79.
  int GetTrackEntry(int trackIndex) const;

 private:
  // Where one walk of a track found the data of the first record of each
  // R with the walk's C, H and N.
  struct TrackNote {
    int64_t start = -1;  // file offset of the track's first record; -1: unused
    int c = 0, h = 0, n = 0;
    int64_t dataPosition[256];  // -1: no such record before the walk ends
    uint16_t dataLength[256];
    uint8_t flags[256][3];  // the header's bytes 6, 7 and 8
  };
  // Room for every key a run asks for (the load's 80) with some to spare,
  // so that one walk of a track every entry shares can note them all.
  static constexpr int kTrackNotes = 96;

  // File offset of the track's first record; false if it cannot be read.
  bool FindTrack(int trackIndex, int64_t* position) const;
  // The note for (start, c, h, n), walking the track if there is none.
  const TrackNote& NoteTrack(int64_t start, int c, int h, int n);
  const TrackNote* FindNote(int64_t start, int c, int h, int n) const;
  // The oldest note, made the note of (start, c, h, n) with nothing noted.
  TrackNote& BeginNote(int64_t start, int c, int h, int n);
  void ForgetTracks();
  // The listing's walk of a track: records into out while maxRecords fit,
  // or (toEnd) counted to the walk's end; each told to visitor (if set).
  int WalkListing(int trackIndex, SectorRecord* out, int maxRecords, bool toEnd,
                  const RecordVisitor* visitor);
  // Leaves nothing selected: every field of the selection but the name.
  void Deselect();
  // Closes what was open and takes stream, nothing of it read yet; false
  // (errno of the open that gave none) for a null stream.
  bool AdoptStream(std::FILE* stream);
  // The same for bytes in memory.
  void AdoptBytes(const unsigned char* bytes, int64_t size);
  // Makes the open file a raw image of size bytes.
  void BeginRaw(int64_t size);
  // The chain walk of Open; false with errno set on a read error.
  bool WalkChain();
  // The raw image's record (c, h, r, n) of the track, where the file holds
  // any of its data; its data length is the sector's, though the file may
  // end inside it.
  bool FindRawSector(int trackIndex, int c, int h, int r, int n, SectorRecord* record) const;

  FileWindow file_;
  int imageCount_ = 0;
  int firstSector_ = 1;
  int lastSector_ = 16;
  int imageOffsets_[d88::kMaxImages] = {};
  int imageSize_ = 0;
  int imageOffset_ = -1;  // -1: nothing selected
  int trackTable_[d88::kTrackCount] = {};
  int mediaType_ = -1;
  int writeProtect_ = -1;
  char name_[d88::kNameLength + 1] = {};
  TrackNote notes_[kTrackNotes];
  int nextNote_ = 0;  // the one to reuse next: the oldest
  int64_t rawSize_ = -1;  // -1: not a raw image
};

#endif  // ZELVORIN_DISKIMAGE_DISK_IMAGE_H_
