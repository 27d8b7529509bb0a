// The two forms a disk is kept in, and how a file's name tells which:
// a D88 container (.d88, .d77) or a raw dump of the standard 2D disk, its
// 327,680 bytes of sectors in order with no header (.2d).
#ifndef ZELVORIN_CONVERT_DISK_FORM_H_
#define ZELVORIN_CONVERT_DISK_FORM_H_

#include "diskimage/d88_layout.h"

enum class DiskForm { kUnknown, kD88, kRaw };

// The form an option names: "d88" or "raw"; kUnknown for anything else.
DiskForm FormFromOption(const char* value);

// The form a path's last extension names, in any case: ".d88" and ".d77"
// D88, ".2d" raw; kUnknown for any other name, one with no extension and
// "-".
DiskForm FormFromName(const char* path);

// "d88" or "raw", as the options spell it.
const char* FormName(DiskForm form);

// Where a batch writes the conversion of input: beside it, its last
// extension replaced by form's (".d88", ".2d"), or form's added to a name
// with none (x.2d -> x.d88, x -> x.d88). False if it does not fit in size.
bool BatchOutputName(const char* input, DiskForm form, char* out, int size);

// The image name a container made of path gets: its base name, cut to at
// most 16 bytes (never inside a UTF-8 character), "" for standard input.
void ImageNameFor(const char* path, char (&name)[d88::kNameLength + 1]);

#endif  // ZELVORIN_CONVERT_DISK_FORM_H_
