// The three steps of an extraction run, in the order the tool takes them,
// on an image chosen with SelectForExtraction. None of them examines what
// the reader delivered: bytes a read does not deliver keep what the disk
// buffer held before. A read that failed with an error, though, is not
// taken for a missing sector: the steps that read stop there.
#ifndef ZELVORIN_TOOL_EXTRACTION_H_
#define ZELVORIN_TOOL_EXTRACTION_H_

#include "diskimage/disk_image.h"
#include "tool/output.h"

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

// Writes every data record of the loaded disk as ZD000, ZD001, ... in slot
// order, each announced by "NAME trk=TT sec=SS size=LLLL". Slots inside an
// earlier record are tested too, so records may overlap. Returns how many
// records there are.
int WriteRecords(const unsigned char* disk, Output& output);

// Reads VOICE.BIN, DRIVER1.BIN, DRIVER2.BIN, DRIVER3.BIN and the short
// records ZV000-ZV004 again from the image, each staged at the start of
// disk, and writes them with their full lengths, adding to count. False,
// with nothing more announced or written, once a read fails with an error.
bool WriteFixedExtracts(DiskImage& image, unsigned char* disk, Output& output,
                        SectorCount* count);

#endif  // ZELVORIN_TOOL_EXTRACTION_H_
