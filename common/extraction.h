// The steps of an extraction run, on an image chosen with
// SelectForExtraction: every read first, then every write, so that what a
// run writes (and what --strict judges) is what one pass read. None of the
// steps examines what the reader delivered: bytes a read does not deliver
// keep what the buffer held before. A read that failed with an error,
// though, is not taken for a missing sector: reading stops there.
#ifndef ZELVORIN_COMMON_EXTRACTION_H_
#define ZELVORIN_COMMON_EXTRACTION_H_

#include "diskimage/disk_image.h"
#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "common/output.h"

// How many sectors the reads of a run asked for, and how many of them they
// delivered whole.
struct SectorCount {
  int asked = 0;
  int read = 0;
  int readErrors = 0;  // of those read, recorded with a read error
};

// Reads sectors 1-16 of track indexes 0-79 of the selected image into disk,
// kDiskBytes bytes, track index t at t * kTrackBytes, adding to count. False
// if a read of the container failed with an error (image.GetReadError()
// tells which).
bool LoadDisk(DiskImage& image, unsigned char* disk, SectorCount* count);

// The bytes of everything a run writes: the loaded disk, and what the
// staging area (the start of the disk buffer, into which the fixed extracts
// and the short records are read one after another) held after each read
// of a fixed extract and of the short records.
struct RunBytes {
  unsigned char disk[kDiskBytes];
  unsigned char extracts[kFixedExtractCount][kMaxExtractBytes];
  unsigned char shortRecords[kSectorBytes];
};

// Loads the disk into bytes->disk (zero where nothing is read, as it is at
// start-up), then reads the fixed extracts and the short records into a
// copy of its start, keeping each read's result, adding to count. False
// if a read of the container failed with an error.
bool ReadRunBytes(DiskImage& image, RunBytes* bytes, SectorCount* count);

// Writes every data record of the loaded disk as ZD000, ZD001, ... in slot
// order, each announced by "NAME trk=TT sec=SS size=LLLL". Slots inside an
// earlier record are tested too, so records may overlap. Returns how many
// records there are.
int WriteRecords(const unsigned char* disk, Output& output);

// True for the names a run writes: record names as FormatRecordName makes
// them, the fixed extracts' and the short records'.
bool IsOutputName(const char* name);

// Writes VOICE.BIN, DRIVER1.BIN, DRIVER2.BIN, DRIVER3.BIN and the short
// records ZV000-ZV004 with their full lengths, as ReadRunBytes read them.
void WriteFixedExtracts(const RunBytes& bytes, Output& output);

#endif  // ZELVORIN_COMMON_EXTRACTION_H_
