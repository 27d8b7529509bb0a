// Where a program's named output goes: the directory a path names it in.
#ifndef ZELVORIN_COMMON_OUTPUT_DIRECTORY_H_
#define ZELVORIN_COMMON_OUTPUT_DIRECTORY_H_

#include "platform/platform.h"

// Splits out into its directory (opened in directory) and its name
// (platform::BaseName), which is returned ("" for a path ending in a
// separator); nullptr with errno set if the directory cannot be opened.
const char* OpenOutputDirectory(const char* out, platform::Directory* directory);

#endif  // ZELVORIN_COMMON_OUTPUT_DIRECTORY_H_
