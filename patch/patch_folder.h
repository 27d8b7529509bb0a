// A patch unzipped into a folder, read as its ZIP is: the folder's files,
// with __MACOSX (the folder a macOS ZIP adds beside the files) left out,
// and a folder that holds nothing else but one folder taken for that one,
// as the ZIP's one top folder is. Files are read as the pack reads a
// directory's (DirectorySource).
#ifndef ZELVORIN_PATCH_PATCH_FOLDER_H_
#define ZELVORIN_PATCH_PATCH_FOLDER_H_

#include "pack/directory_source.h"
#include "common/file_source.h"
#include "platform/platform.h"

class PatchFolder : public FileSource {
 public:
  // Opens the folder at path; false with errno set (ENOTDIR: not a folder).
  bool Open(const char* path);

  Status Read(const char* name, unsigned char* buffer, int capacity, int64_t* size, char* why,
              int whySize) override;
  bool List(void (*visit)(const char* name, void* context), void* context) override;
  // "DIR/", or "DIR/FOLDER/" for the one folder inside.
  const char* Prefix() const override { return directory_.prefix; }

 private:
  struct Names;
  struct Visit;

  // Whether name in the folder is the folder that macOS adds.
  bool IsMacFolder(const char* name) const;

  platform::Directory directory_ = {};
};

#endif  // ZELVORIN_PATCH_PATCH_FOLDER_H_
