// The end of a pack, as zelvorin-pack and zelvorin-patch make it: the
// copy written as ReplaceOutput writes a user's file (temporaries that
// ended runs left for OUT removed first, a device or the like in the way
// refused), read back and verified, the report lines of the changed files
// written and flushed, and only then OUT given its name; or for a dry run
// the container verified through the plan, the report written, and
// nothing else.
#ifndef ZELVORIN_PACK_PACK_OUTPUT_H_
#define ZELVORIN_PACK_PACK_OUTPUT_H_

#include "common/container_form.h"
#include "common/file_replacement.h"
#include "common/translation.h"
#include "diskimage/disk_image.h"
#include "pack/packer.h"
#include "platform/platform.h"

// Opens the container at path ("-": standard input) in form and selects
// image imageText (nullptr: 0) of it for a pack; false after saying why
// ("PROGRAM: cannot open ...", "PROGRAM: no image N in PATH, which holds
// ..."), with exit status 1. A raw image longer than the disk is warned of
// (WarnOfRawTail, the bytes kept in output if not nullptr).
bool OpenImageToPack(DiskImage& image, const char* path, ContainerForm form, const char* imageText,
                     const char* program, int* index, const char* output);

// Says on standard error what a step found ("PROGRAM: LINE", each line as
// messages show names), a screenful, then the count of the rest; returns
// status.
int ReportMessages(const PackMessages& messages, const char* program, int status);

// The same for the packer's steps.
inline int ReportPackMessages(const Packer& packer, const char* program, Packer::Status status) {
  return ReportMessages(packer.Messages(), program, status);
}

// What a message about a null device OUT adds for the programs with -n
// (in English, for Tr).
constexpr const char* kDryRunAdvice = TrNoop("-n checks and writes nothing");

// Writes the report lines of the packer's changed files and flushes
// standard output; false after saying why it cannot be written.
bool PrintReport(const Packer& packer, const char* program);

// Whether output is, by file identity, one of the files of directory
// whose names isOwnName accepts (nullptr: any); its path then goes into
// found. False if output is not there.
bool NamesAFileOf(const char* directory, const char* output, bool (*isOwnName)(const char* name),
                  char* found, int size);

// After a Plan that passed: writes output (nullptr: a dry run) from image
// index of image, in image's form, reading the copy back through readBack
// (a reader of the caller's: static storage, it is large). Returns the exit
// status, 0 once OUT has its name (or the dry run passed); the caller then
// prints its summary. Every failure is said, as "PROGRAM: cannot write
// OUT: REASON" or the packer's messages.
int WriteVerifiedCopy(Packer& packer, DiskImage& image, int index, const char* output,
                      const char* program, DiskImage& readBack);

#endif  // ZELVORIN_PACK_PACK_OUTPUT_H_
