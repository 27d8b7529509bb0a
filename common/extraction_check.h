// Whether an image holds every sector an extraction run reads, for
// zelvorin-info and zelvorin --strict.
#ifndef ZELVORIN_COMMON_EXTRACTION_CHECK_H_
#define ZELVORIN_COMMON_EXTRACTION_CHECK_H_

#include <cstdio>

#include "common/check_result.h"
#include "diskimage/disk_image.h"

// Selects image index and reads it exactly as an extraction run does: the
// 1,280 sectors of the load, each fixed extract and the short-record
// sector. Writes to out (if not null) what would be missing or short,
// naming the sector at fault; true when nothing is. A read that fails with an error shows
// as missing here: the caller asks image.GetReadError() afterwards. Each
// call starts from nothing: no record listed by an earlier check, of this
// container or another, is looked at.
bool CheckExtraction(DiskImage& image, int index, std::FILE* out);

// The same check, also telling result (if not null) what it found: every
// fact that the text tells, in its order (check_result.h).
bool CheckExtraction(DiskImage& image, int index, std::FILE* out, CheckResult* result);

// The same check of the load alone (its heading and its lines, nothing of
// the fixed extracts and short records): whether the 327,680 bytes an
// extraction run loads are all read whole and clean.
bool CheckDiskLoad(DiskImage& image, int index, std::FILE* out);

#endif  // ZELVORIN_COMMON_EXTRACTION_CHECK_H_
