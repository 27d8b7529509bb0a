// Opens a container named on the command line, whatever kind of file it is.
#ifndef ZELVORIN_COMMON_CONTAINER_INPUT_H_
#define ZELVORIN_COMMON_CONTAINER_INPUT_H_

#include "common/container_form.h"
#include "common/shown_name.h"
#include "diskimage/disk_image.h"

// Opens the container at path ("-": standard input) in image. The reader
// seeks all over a container, so an input that cannot be read by seeking
// (a pipe, FIFO, socket or terminal) is first copied whole into an unnamed
// temporary file (platform::OpenUnnamedTemporary), and the reader opens
// that: the result is the same as for a regular file with the same bytes.
// False, with errno set, if the input cannot be opened or read whole, or
// copied, or its copy keeps a name; failure says which.
// In the raw form the image is opened with OpenRawStream, the same way.
enum class InputFailure { kOpen, kCopy, kRemove };
bool OpenContainer(DiskImage& image, const char* path, ContainerForm form, InputFailure* failure);
inline bool OpenContainer(DiskImage& image, const char* path, InputFailure* failure) {
  return OpenContainer(image, path, ContainerForm::kD88, failure);
}

// Says on standard error why OpenContainer failed, with errno as it left
// it: "PROGRAM: cannot open PATH: REASON", "PROGRAM: cannot copy PATH to a
// temporary file in DIR: REASON", or "PROGRAM: cannot remove temporary
// file NAME: REASON".
void ReportOpenFailure(const char* program, const char* path, InputFailure failure);

// How messages name the input: "standard input" for "-", else the path as
// messages show names (ShownName).
ShownName ShownInput(const char* path);

#endif  // ZELVORIN_COMMON_CONTAINER_INPUT_H_
