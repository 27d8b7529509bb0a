/*
 * Serves the files of a directory by name, through a DirectorySource made for each read. Open
 * settles which directory that is, the one given or the sole folder in it, and stores it in
 * directory_. Read and List work from that field, so Open has to succeed before them.
 */
#include "patch/patch_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kMacFolder[] = "__MACOSX";

}  // namespace

// The names of a folder but the one macOS adds: how many, and the first.
struct PatchFolder::Names {
  const PatchFolder* folder;
  int count = 0;
  char first[platform::kMaxPath] = "";
};

// A listing passed on, but the folder macOS adds.
struct PatchFolder::Visit {
  const PatchFolder* folder;
  void (*visit)(const char* name, void* context);
  void* context;
};

// The name is compared first, so other entries are never opened; a regular file called __MACOSX
// still counts as a patch file.
bool PatchFolder::IsMacFolder(const char* name) const {
  if (std::strcmp(name, kMacFolder) != 0) return false;
  platform::Entry entry;
  if (!platform::OpenEntry(directory_, name, &entry)) return false;
  if (entry.kind == platform::EntryKind::kRegular) platform::CloseFile(entry.handle);
  return entry.kind == platform::EntryKind::kDirectory;
}

bool PatchFolder::Open(const char* path) {
  if (!platform::OpenDirectory(path, &directory_)) return false;
  Names names;
  names.folder = this;
  auto note = [](const char* name, void* context) {
    Names* names = static_cast<Names*>(context);
    if (names->folder->IsMacFolder(name)) return;
    // Only the first name is kept, as it is used only when the count ends at 1: __MACOSX beside
    // top gives 1 and "top".
    if (names->count++ == 0) std::snprintf(names->first, sizeof names->first, "%s", name);
  };
  // Unlisted, it is read as it is, and the listing's failure told then.
  if (!platform::ListNames(directory_, note, &names) || names.count != 1) return true;
  platform::Entry entry;
  if (!platform::OpenEntry(directory_, names.first, &entry)) return true;
  if (entry.kind == platform::EntryKind::kRegular) platform::CloseFile(entry.handle);
  if (entry.kind != platform::EntryKind::kDirectory) return true;
  char inside[2 * platform::kMaxPath];
  // The prefix ends in a slash, so "macfolder/" and "top" make "macfolder/top".
  std::snprintf(inside, sizeof inside, "%s%s", directory_.prefix, names.first);
  platform::Directory one;
  // Opened into a separate variable, so a failure leaves directory_ on the outer folder.
  if (platform::OpenDirectory(inside, &one)) directory_ = one;
  return true;
}

FileSource::Status PatchFolder::Read(const char* name, unsigned char* buffer, int capacity,
                                     int64_t* size, char* why, int whySize) {
  DirectorySource source(directory_, directory_.prefix);
  return source.Read(name, buffer, capacity, size, why, whySize);
}

bool PatchFolder::List(void (*visit)(const char* name, void* context), void* context) {
  Visit each = {this, visit, context};
  return platform::ListNames(
      directory_,
      [](const char* name, void* context) {
        Visit* each = static_cast<Visit*>(context);
        // The visitor gets its own context back, not this Visit.
        if (!each->folder->IsMacFolder(name)) each->visit(name, each->context);
      },
      &each);
}
