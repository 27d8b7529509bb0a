// What zelvorin-patch does, over the pack's library: Create writes a patch
// of the files of a directory that differ from what zelvorin extracts from
// an image; Apply puts the files a patch changes into a copy of another
// dump of the disk, through the pack, verified; List says what a patch
// holds. Each prints its report on standard output and its reasons on
// standard error ("zelvorin-patch: ...") and returns the exit status: 0
// done, 1 something could not be opened, read or written, 2 the patch
// cannot be made or applied (nothing written).
//
// Everything large is in static storage inside patch_tool.cpp: one call at
// a time.
#ifndef ZELVORIN_PATCH_PATCH_TOOL_H_
#define ZELVORIN_PATCH_PATCH_TOOL_H_

#include "diskimage/disk_image.h"
#include "common/file_source.h"

// The container, opened, and the image to use (selected by the caller).
struct PatchContainer {
  DiskImage* image;
  int index;
  const char* path;  // as given ("-": standard input), for messages and README.txt
};

// Writes output, a patch of the files of edited that differ from the
// container's; refused (2) if packing them would be refused, or if none
// differs.
int CreatePatch(const PatchContainer& container, FileSource& edited, const char* output);

// Reads the patch at path: a ZIP file, or a directory of its files.
// False after saying why (status in *status: 1 unreadable, 2 not a patch).
bool LoadPatch(const char* path, int* status);

// After LoadPatch: writes output (nullptr: check only) from the container
// with the patch's files in it.
int ApplyPatch(const PatchContainer& container, const char* output);

// After LoadPatch: lists the files it changes, their sizes and hashes, and
// what its README.txt says it was made from.
int ListPatch();

#endif  // ZELVORIN_PATCH_PATCH_TOOL_H_
