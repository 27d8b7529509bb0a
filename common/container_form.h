// The form a program reads its container in, as -f / --format chooses it:
// a D88 container (the default) or a raw 2D image. The form is never
// guessed from a file's name or content, so a command line always means
// the same.
#ifndef ZELVORIN_COMMON_CONTAINER_FORM_H_
#define ZELVORIN_COMMON_CONTAINER_FORM_H_

#include "diskimage/disk_image.h"

enum class ContainerForm { kD88, kRaw };

// "d88" or "raw" (as given, lower case); false for anything else, with
// the reason in reason: "invalid format 'TEXT' (d88 or raw)", or with
// option (a program that takes a form in more than one option) "invalid
// format 'TEXT' for OPTION (d88 or raw)".
bool ParseContainerForm(const char* text, ContainerForm* form, char* reason, int size,
                        const char* option = nullptr);

// The form's name as the options spell it: "d88" or "raw".
const char* FormName(ContainerForm form);

// What a command line that reads the container again adds after the
// program's name: " -f raw" for the raw form, "" for the default.
const char* FormOption(ContainerForm form);

// Says on standard error, for a raw image longer than the disk, that its
// bytes past the 327,680 of the disk are not read: "PROGRAM: warning: PATH
// is N bytes: the M past the 327680 of a raw 2D disk are not read", and
// with keptIn (an output that copies the container) "; KEPTIN keeps them
// unchanged". Nothing for any other image.
void WarnOfRawTail(const char* program, const char* path, const DiskImage& image,
                   const char* keptIn);

#endif  // ZELVORIN_COMMON_CONTAINER_FORM_H_
