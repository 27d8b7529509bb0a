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
#include "common/run_outputs.h"

// How many sectors the reads of a run asked for, and how many of them they
// delivered whole.
struct SectorCount {
  int asked = 0;
  int read = 0;
  int readErrors = 0;  // of those read, recorded with a read error
  // Where sectors were not read, whether the bytes left there (in the
  // buffer, and so in the files cut from it) are other than zero: bytes of
  // an earlier read, or of a short sector.
  bool staleBytes = false;
};

// Reads sectors 1-16 of track indexes 0-79 of the selected image into disk,
// kDiskBytes bytes, track index t at t * kTrackBytes, adding to count. False
// if a read of the container failed with an error (image.GetReadError()
// tells which).
bool LoadDisk(DiskImage& image, unsigned char* disk, SectorCount* count);

// Writes every output of the run, in the list's order, each announced by
// its line (FormatOutputLine): the data records as ZD000, ZD001, ... in
// slot order, then VOICE.BIN, DRIVER1.BIN, DRIVER2.BIN, DRIVER3.BIN and the
// short records ZV000-ZV004 with their full lengths, as ReadRunBytes read
// them.
void WriteRunOutputs(const RunBytes& bytes, const RunOutputs& outputs, Output& output);

// Told of the reads a run makes: where each byte came from (positions),
// and each record whose data was read (sector, with its track index, R,
// file position and the bytes taken), in the order the reads make them.
struct RunTrace {
  RunPositions* positions = nullptr;
  ReadTrace reads;  // its positions are set per read
};

// Loads the disk into bytes->disk (zero where nothing is read, as it is at
// start-up), then reads the fixed extracts and the short records into a
// copy of its start, keeping each read's result, adding to count. With a
// trace, the very same reads tell it where their bytes came from. False
// if a read of the container failed with an error.
bool ReadRunBytes(DiskImage& image, RunBytes* bytes, SectorCount* count,
                  RunTrace* trace = nullptr);

#endif  // ZELVORIN_COMMON_EXTRACTION_H_
