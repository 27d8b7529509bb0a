// zelvorin-info's report on a container: what each image holds, and whether
// the first one holds every sector that zelvorin reads. Uses nothing but the
// reader's operations.
#ifndef ZELVORIN_TOOL_INFO_REPORT_H_
#define ZELVORIN_TOOL_INFO_REPORT_H_

#include <cstdio>

#include "diskimage/disk_image.h"

// Selects image index and writes its line, then one line per usable track
// with the track's sector IDs in container order.
void ListImage(DiskImage& image, int index, std::FILE* out);

// Selects image 0 and reads it exactly as zelvorin does: the 1,280 sectors
// of the load and each fixed extract. Writes what would be missing or short;
// true when nothing is.
bool CheckExtraction(DiskImage& image, std::FILE* out);

#endif  // ZELVORIN_TOOL_INFO_REPORT_H_
