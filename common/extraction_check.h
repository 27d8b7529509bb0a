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

// Whether image index holds none of the 1,308 sectors an extraction run
// reads (the load's, the fixed extracts', the short records'): not one
// delivers a byte, so a run writes only zeros and there is nothing to put
// back. Such a file is no disk of this kind: a text, a patch ZIP, a raw
// image read as D88. Image index must be selected as SelectForExtraction
// selects it (after a run's reads or a check, whose walks then answer the
// lookups). If so, writes into text (size bytes) the words every program
// says of it, naming the file as shownName, and returns true:
//   "notes.txt holds none of the sectors zelvorin reads: it is not a D88
//   disk image of this kind"
// with "image N of NAME" for a container of several images or N other than
// 0, "raw" for a raw image, and for a D88 container of the raw image's
// size "; at 327,680 bytes it may be a raw disk image, which -f raw
// reads" (rawOption: the option that reads one, "--from=raw" in
// zelvorin-convert). False when nothing is selected (an image that cannot be: the
// programs say so in their own words) or the image holds any of those
// sectors.
bool DescribeNoDisk(DiskImage& image, int index, const char* shownName, char* text, int size,
                    const char* rawOption = "-f raw");

#endif  // ZELVORIN_COMMON_EXTRACTION_CHECK_H_
