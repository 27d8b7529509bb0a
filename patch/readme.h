// README.txt of a patch: one fixed text, Japanese and then English, the
// same bytes in every language of the run and every build (its words are
// not the catalogs'). Each part says what the patch changes (the pack's
// report lines, in its language), what it was made from with the digests
// zelvorin-info --hash gives, how to apply it with the -i and -f raw the
// disk needs, and the route by hand with any BPS patcher. zelvorin-patch
// --list reads the English part's "It was made from" lines. Written as
// Notepad reads a text best: UTF-8 with a byte-order mark, CR LF.
#ifndef ZELVORIN_PATCH_README_H_
#define ZELVORIN_PATCH_README_H_

#include <cstdint>

#include "pack/packer.h"
#include "platform/digests.h"

struct ReadmeFacts {
  int index = 0;                    // the image the patch was made from
  bool raw = false;                 // made from a raw 2D image
  const char* name = "";            // the container's name, as messages show it
  const Packer* changes = nullptr;  // whose changed files it lists
  struct Digests {
    int64_t bytes = 0;
    platform::DigestText hex;
  } digests[3];  // of the container, the image and the disk zelvorin loads
};

// Writes the text into out (size bytes); its length. Each part lists the
// same changed files, as many as kReadmeChangesBytes of the Japanese lines
// take, then counts the rest.
int WriteReadmeText(const ReadmeFacts& facts, char* out, int size);

constexpr int kReadmeChangesBytes = 8 * 1024;

#endif  // ZELVORIN_PATCH_README_H_
