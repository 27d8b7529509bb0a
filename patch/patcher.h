// zelvorin-patch's rules, over the pack's: a patch of the files of a
// source that differ from what zelvorin extracts from one image of a
// container (Create), read from a ZIP or a folder (ReadZip, Read), checked
// against one image of a container and planned into a copy of it (Apply).
// Each step returns its status (the program's exit status: kFailed
// something could not be read or made, kRefused the patch cannot be made
// or applied) and leaves what it found in Messages(); it prints nothing.
//
// Create judges its patch as Apply will judge it on the same container: a
// file the source leaves out is the disk's own, and the patch, written and
// read back, is applied to the container in memory before Create passes.
// It is applied over the load it was made from: what Create took of the
// same bytes (the digests, the CRC32s in a .bps, the plan of the edited
// files, verified) stands where the patch read back makes exactly those
// bytes, and is checked anew where it does not.
// One limit holds in both: a patch's .bps files and README.txt fit
// kPatchPoolBytes, and its ZIP kMaxPatchFileBytes.
//
// A Patcher holds about 110 MB (a Packer, a patch's files and a ZIP of
// them): keep it in static storage. Reset makes it as new; one object
// serves any number of patches, one step at a time.
#ifndef ZELVORIN_PATCH_PATCHER_H_
#define ZELVORIN_PATCH_PATCHER_H_

#include <cstdint>

#include "diskimage/disk_image.h"
#include "common/file_source.h"
#include "pack/pack_messages.h"
#include "pack/packer.h"
#include "patch/patch_archive.h"

// The largest patch file read whole: a ZIP of the largest patch Create
// makes fits with room to spare for one another tool re-zipped.
constexpr int64_t kMaxPatchFileBytes = 64 * 1024 * 1024;

class Patcher {
 public:
  enum Status { kOk = 0, kFailed = 1, kRefused = 2 };

  void Reset();

  // Makes a patch of the files of edited that differ from image index of
  // image (open; shownName names it in messages and README.txt) into
  // Archive(): refused if the pack would refuse them with every file
  // edited leaves out taken as the disk has it, if none differs, if the
  // patch is over the limit, or if it does not apply to image.
  Status Create(DiskImage& image, int index, const char* shownName, FileSource& edited);

  // Reads a patch: from a ZIP archive of length bytes (kept while the
  // patch is used; Archive() may hold it), or from a source of its files.
  Status ReadZip(const unsigned char* zip, int64_t length, const char* shownName);
  Status Read(FileSource& source, const char* shownName);

  // After a read: checks the patch against image index of image and plans
  // the copy with its files patched, so that WriteVerifiedCopy(Pack(), ...)
  // writes it (or a dry run checks it). Refused, with each file's reason,
  // where the disk's files are not the ones the patch was made from; the
  // reasons then say what to try (another image, the raw form).
  Status Apply(DiskImage& image, int index, const char* shownName);

  const PackMessages& Messages() const { return *messages_; }

  // After Create or Apply: the pack of the patched files, for writing the
  // copy, its report lines (FormatChange) and counts.
  Packer& Pack() { return packer_; }

  // The patch made or read.
  const Patch& Made() const { return patch_; }

  // After Create: the ZIP archive's bytes. Before ReadZip: room for
  // kMaxPatchFileBytes of a ZIP to read.
  unsigned char* Archive() { return zip_; }
  int64_t ArchiveLength() const { return zipLength_; }

 private:
  // Adds the line to Messages(), which are the patcher's own from now on;
  // returns status.
  Status Fail(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));
  Status Load(DiskImage& image, int index, const char* shownName);
  // packer_.Reset, and the digests of the load it held forgotten.
  void ResetPack();
  // Apply, over the load of image index that packer_ holds.
  Status ApplyToLoad(DiskImage& image, int index, const char* shownName);
  // The SHA-256 of output i as the load has it, taken once per load;
  // nullptr if this build has no digests.
  const unsigned char* SourceDigest(int i);
  Status PlanPack(FileSource& source);
  Status VerifyPlan(DiskImage& image, int index);
  Status MakeFiles();
  Status WriteReadme(DiskImage& image, int index, const char* shownName);
  Status CheckFiles(const char* shownName, int index);
  void SuggestOthers(DiskImage& image, int index, const char* shownName);
  int MatchingFiles(bool target);

  Packer packer_;
  PatchArchive archive_;
  Patch patch_;
  Patch made_;
  PackMessages own_;
  const PackMessages* messages_ = &own_;
  unsigned char pool_[kPatchPoolBytes];
  unsigned char zip_[kMaxPatchFileBytes];
  int64_t zipLength_ = 0;
  char readme_[kMaxReadmeBytes];
  unsigned char file_[kMaxRecordLength + 1];
  unsigned char disk_[kDiskBytes];
  unsigned char chunk_[64 * 1024];
  // Per output of the load: its digest, and that of its edited file that
  // MakeFiles took (until packer_ forgets the files).
  bool sourceDigested_[kMaxRunOutputs];
  unsigned char sourceDigest_[kMaxRunOutputs][kSha256Bytes];
  bool editedDigested_[kMaxRunOutputs];
  unsigned char editedDigest_[kMaxRunOutputs][kSha256Bytes];
  uint32_t madeCrcs_[kMaxRunOutputs][2];  // and the CRC32s of both in its .bps
  // CheckFiles found the patch makes the edited file of the output.
  bool patchedAsEdited_[kMaxRunOutputs];
  // Create: packer_ holds the plan of the edited files, verified.
  bool planVerified_ = false;
};

#endif  // ZELVORIN_PATCH_PATCHER_H_
