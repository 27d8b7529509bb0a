// How zelvorin-convert tells a file's form (common/container_form.h) by its
// name, as only it does: a D88 container (.d88, .d77) or a raw dump of the
// standard 2D disk (.2d); and the names of the files it makes.
#ifndef ZELVORIN_CONVERT_DISK_FORM_H_
#define ZELVORIN_CONVERT_DISK_FORM_H_

#include "common/container_form.h"
#include "diskimage/d88_layout.h"

// The form a path's last extension names, in any case: ".d88" and ".d77"
// D88, ".2d" raw; false for any other name, one with no extension and "-".
bool FormFromName(const char* path, ContainerForm* form);

// Where a batch writes the conversion of input: beside it, its last
// extension replaced by form's (".d88", ".2d"), or form's added to a name
// with none (x.2d -> x.d88, x -> x.d88). False if it does not fit in size.
bool BatchOutputName(const char* input, ContainerForm form, char* out, int size);

// The image name a container made of path gets: its base name, cut to at
// most 16 bytes (never inside a UTF-8 character), "" for standard input.
void ImageNameFor(const char* path, char (&name)[d88::kNameLength + 1]);

#endif  // ZELVORIN_CONVERT_DISK_FORM_H_
