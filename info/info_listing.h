// zelvorin-info's listing of a container: what each image holds. Uses
// nothing but the reader's operations.
#ifndef ZELVORIN_INFO_INFO_LISTING_H_
#define ZELVORIN_INFO_INFO_LISTING_H_

#include <cstdio>

#include "diskimage/disk_image.h"

// Selects image index and writes its line, then one line per usable track
// with the track's sector IDs in container order. A raw image's line is
// "image 0: raw 2D image, N bytes, 80 tracks". The image name is shown
// with every byte outside printable ASCII as \xNN; with decodedNames (out
// takes UTF-8: a terminal that shows it), a name that is valid Shift_JIS,
// as D88 tools write names, is shown decoded.
void ListImage(DiskImage& image, int index, std::FILE* out, bool decodedNames = false);

#endif  // ZELVORIN_INFO_INFO_LISTING_H_
