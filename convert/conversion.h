// What zelvorin-convert does with one input: a D88 image becomes the
// 327,680 bytes zelvorin loads from it (refused if a sector of the load is
// missing, short or recorded with a read error, unless forced), and a raw
// dump becomes one standard D88 image from which zelvorin loads those same
// bytes and the check finds the same sectors missing and short.
//
// LoadImage, ReadRawDisk and MakeContainer are the steps; Convert is a
// whole conversion as the program makes it: it reads the input, writes
// the output as ReplaceOutput writes a user's file (flushed, a device or
// the like in the way refused), says everything
// ("zelvorin-convert: ...", the check's lines on standard error, one line
// on standard output per output written) and returns the exit status.
// The buffers are static: one conversion at a time.
#ifndef ZELVORIN_CONVERT_CONVERSION_H_
#define ZELVORIN_CONVERT_CONVERSION_H_

#include "common/container_form.h"
#include "common/disk_geometry.h"
#include "common/extraction.h"
#include "common/file_replacement.h"
#include "convert/standard_image.h"
#include "diskimage/disk_image.h"

// The load of an image, as zelvorin makes it.
struct LoadedDisk {
  unsigned char bytes[kDiskBytes];  // zero where nothing was read
  bool selected = false;
  SectorCount sectors;
  // Every sector read whole and none recorded with a read error: the
  // bytes are the disk's.
  bool Whole() const {
    return selected && sectors.read == sectors.asked && sectors.readErrors == 0;
  }
};

// Selects image index of the open image and loads it into disk (zeroed
// first); false if a read of the container failed with an error.
bool LoadImage(DiskImage& image, int index, LoadedDisk* disk);

// What a raw image holds of the disk: its sectors in order, up to the
// first one that is missing, with the bytes of a short one.
struct RawDisk {
  unsigned char bytes[kDiskBytes];  // zero past length
  int length = 0;
};

// Reads the raw image open in image (DiskImage::OpenRaw) into raw as the
// reader finds its sectors: each one FindSector finds, up to the first it
// does not find or that ReadSector reads short (counted with its bytes).
// False if a read of the file failed with an error.
bool ReadRawDisk(DiskImage& image, RawDisk* raw);

// The standard D88 image of raw (WriteStandardImage) named after path
// (ImageNameFor), into out; its length.
int MakeContainer(const RawDisk& raw, const char* path, unsigned char* out);

// Exit statuses of a conversion.
constexpr int kConverted = 0;
constexpr int kFailed = 1;   // the input or the output could not be read or written
constexpr int kRefused = 2;  // sectors at fault; nothing written

struct Conversion {
  const char* input;   // "-": standard input
  ContainerForm from;  // its form; the output has the other
  const char* output;
  const char* image;  // -i as given (decimal, checked); nullptr: image 0
  bool force;         // write a D88's load even with sectors at fault
  // What the conversions of one run share (the cleanup of temporaries);
  // nullptr: this one conversion's own.
  ReplacementRun* run = nullptr;
};

int Convert(const Conversion& conversion);

#endif  // ZELVORIN_CONVERT_CONVERSION_H_
