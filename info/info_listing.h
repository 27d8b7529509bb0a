// zelvorin-info's listing of a container: what each image holds. Uses
// nothing but the reader's operations.
#ifndef ZELVORIN_INFO_INFO_LISTING_H_
#define ZELVORIN_INFO_INFO_LISTING_H_

#include <cstdio>

#include "diskimage/disk_image.h"

// Selects image index and writes its line, then one line per usable track
// with the track's sector IDs in container order. A raw image's line is
// "image 0: raw 2D image, N bytes, 80 tracks".
void ListImage(DiskImage& image, int index, std::FILE* out);

#endif  // ZELVORIN_INFO_INFO_LISTING_H_
