// zelvorin-info --json: the reports of the containers as one JSON document
// (RFC 8259, UTF-8) that docs/zelvorin-info.schema.json describes: the
// very facts of the listing, the digests and the check, from the same
// reader calls, with every record of every track. The document is written
// as it is made, through the writer's fixed buffer, so a container of any
// size takes bounded memory; it stays whole whatever fails, a container
// that cannot be opened or read getting an entry with its error. It is a
// file format, not a message: never translated.
#ifndef ZELVORIN_INFO_INFO_JSON_H_
#define ZELVORIN_INFO_INFO_JSON_H_

#include "common/container_form.h"
#include "common/json_writer.h"
#include "diskimage/disk_image.h"

// The document's version: raised when a field changes meaning or goes.
constexpr int kInfoJsonSchema = 1;

struct InfoJsonOptions {
  ContainerForm form;
  int index;   // the image checked
  bool hash;   // the digests too
  const char* version;  // the program's
};

// Writes the document of the containers at paths, in their order, through
// writer, using image; says on standard error what the text form says of
// a container that cannot be opened or read. Returns the exit status the
// text form gives: 1 if one could not be opened or read, else 2 if one is
// incomplete, else 0.
int WriteInfoJson(JsonWriter& writer, DiskImage& image, const char* const* paths, int count,
                  const InfoJsonOptions& options);

// WriteInfoJson on standard output, whose failures PrintTo keeps for
// FlushStandardOutput.
int PrintInfoJson(DiskImage& image, const char* const* paths, int count,
                  const InfoJsonOptions& options);

// The text of an image name in the document: decoded into out if the
// bytes are valid Shift_JIS (*escaped false), else as the listing shows
// it, bytes outside printable ASCII, '"' and '\\' as \xNN (*escaped true).
// out holds at least 4 x 16 + 1 bytes.
void ShowImageName(const char* name, char* out, int size, bool* escaped);

#endif  // ZELVORIN_INFO_INFO_JSON_H_
