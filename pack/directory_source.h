// The edited files of a directory, as the pack reads them: only regular
// files, owned by the user running or by the directory's owner, opened
// without following a link or blocking on a FIFO, and judged by the file
// that was opened, so nothing can be swapped in between the check and the
// read.
#ifndef ZELVORIN_PACK_DIRECTORY_SOURCE_H_
#define ZELVORIN_PACK_DIRECTORY_SOURCE_H_

#include "common/file_source.h"
#include "platform/platform.h"

class DirectorySource : public FileSource {
 public:
  // directory must stay open while the source is used; prefix names it in
  // messages ("" for the current directory, else "DIR/").
  DirectorySource(const platform::Directory& directory, const char* prefix)
      : directory_(directory), prefix_(prefix) {}

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char* why,
              int whySize) override;
  bool List(void (*visit)(const char* name, void* context), void* context) override;
  const char* Prefix() const override { return prefix_; }

 private:
  const platform::Directory& directory_;
  const char* prefix_;
};

#endif  // ZELVORIN_PACK_DIRECTORY_SOURCE_H_
