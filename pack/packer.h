// Puts edited files back into a copy of a container. The files are those
// zelvorin extracted from one image of it; the copy differs from the
// container only in the sector data those files were read from, and
// nothing is written unless an extraction of the copy gives the same
// records and exactly the edited files.
//
// A pack is these steps, in this order, each returning its status (the
// program's exit status) and adding what it found to Messages():
//   Reset, Load (the container's run), Inventory (what the files are),
//   Changes (what changed, and whether it may go back), Plan (which
//   container bytes get which value), then WriteCopy and Verify of what
//   was written, or for a dry run Overlay and Verify of the container seen
//   through the plan. A step after one that did not return kOk is not run.
//
// A Packer holds about 25 MB of fixed arrays: keep it in static storage.
// Reset makes it as new, so one object serves any number of packs (tests,
// fuzzers) and nothing of one pack reaches the next.
#ifndef ZELVORIN_PACK_PACKER_H_
#define ZELVORIN_PACK_PACKER_H_

#include <cstdint>
#include <cstdio>

#include "common/extraction.h"
#include "common/file_replacement.h"
#include "common/record_scan.h"
#include "common/run_outputs.h"
#include "common/translation.h"
#include "diskimage/disk_image.h"
#include "common/file_source.h"
#include "pack/pack_messages.h"
#include "pack/sector_list.h"

class Packer {
 public:
  enum Status { kOk = 0, kFailed = 1, kRefused = 2 };

  void Reset();
  // Back to just after Load: the files, their changes, the plan and the
  // messages are forgotten and the load is kept, so that another set of
  // files may be inventoried against the same run.
  void ForgetFiles();

  // What a refusal of Plan advises where a change alters a file that stays
  // unchanged: the pack's "edit it the same way, or remove it from the
  // directory", unless a caller whose files all go back says otherwise
  // (after Reset; advice is kept, not copied).
  void AdviseOnAlteration(const char* advice) { alterationAdvice_ = advice; }

  // Reads the run of image index of image (open; shownName names it in
  // messages) and notes where each byte came from. kFailed if the image
  // cannot be selected or a read fails with an error; kRefused, in the
  // words of DescribeNoDisk, if it holds none of the sectors the run
  // reads (no disk of this kind: nothing in it can be put back or
  // patched).
  Status Load(DiskImage& image, int index, const char* shownName);

  // Reads each output's file from source: kFailed if one cannot be read
  // or the source cannot be listed; kRefused for a file that is not a
  // regular file or not the user's, a size that differs from the output's,
  // or a record file this image does not have.
  Status Inventory(FileSource& source);

  // Finds the changed bytes; kRefused where one cannot go back: no read
  // delivered it, its file's own read did not (a stale byte that an
  // earlier read left in the staging area, named with the sector that
  // read stopped at), or it lies outside the image's sector data.
  Status Changes();

  // Plans which container byte gets which value; kRefused where files
  // disagree on one, or a change alters a file present and unchanged.
  Status Plan();

  // Writes the container through the plan into out (begun); kFailed with
  // the reason said.
  Status WriteCopy(DiskImage& image, FileReplacement& out, const char* outName);

  // Lays the plan over image's reads (or takes it away), so that Verify
  // reads the copy without one being written.
  void Overlay(DiskImage& image, bool on);

  // Extracts image index of written in memory and compares it with the
  // container's records and the files; kRefused where it differs, kFailed
  // if it cannot be read.
  Status Verify(DiskImage& written, int index);

  // After Plan: how many files changed and container sectors get new bytes.
  int ChangedFiles() const;
  int SectorsWritten() const;
  // The report line of each changed file, in the run's order (i from 0 to
  // ChangedFiles() - 1): "LINE: N bytes in track index T R A-B, ...".
  // In the words of words: the messages' language, or English for a text
  // that is the same in every language (a patch's README).
  void FormatChange(int i, char* line, int size,
                    const Translator& words = ProcessTranslator()) const;

  const PackMessages& Messages() const { return messages_; }

  // After Load: the run's outputs, their bytes as the container has them,
  // and after Inventory the files' bytes (nullptr for one not there or not
  // taken) and after Changes whether each changed.
  int OutputCount() const { return outputs_.count; }
  const RunOutput& Output(int i) const { return outputs_.items[i]; }
  const unsigned char* Original(int i) const { return OutputData(original_, outputs_.items[i]); }
  const unsigned char* Edited(int i) const { return files_[i].source; }
  bool Changed(int i) const { return files_[i].changed; }
  // The index of the output of that name, or -1.
  int FindOutput(const char* name) const;

 private:
  struct FileState {
    bool present;
    bool changed;
    int changedBytes;
    const unsigned char* source;  // the file's bytes as read; nullptr: none to use
  };
  // Refusals of one kind that run over neighbouring bytes are said once.
  struct Range;
  // What the own read of a fixed extract or of the short records'
  // sector delivered: its first `bytes`, and the sector it stopped at.
  struct OwnRead {
    int bytes;
    int trackIndex, r;
  };

  static OwnRead MeasureOwnRead(DiskImage& image, const SectorRun& run, unsigned char* buffer);
  int OwnBytes(const RunOutput& output) const;
  bool RefuseUnwritable(const RunOutput& output, int first, int last);
  void RefuseStale(const RunOutput& output, int first, int last);

  void NoteDisagreement(Range* range, int owner, int file, int k, int64_t position, int s, int at);
  void FlushDisagreement(Range* range);
  void NoteAlteration(Range* range, int file, int by, int k);
  void FlushAlteration(Range* range);
  void NoteForeignRecord(const char* name);
  static void VisitName(const char* name, void* context);
  template <typename Visit>
  void ForEachHeldRun(int file, Visit visit) const;
  int FileByteAt(int file, int64_t position) const;
  Status CompareRecords();
  static void ApplyPlan(const void* context, int64_t position, unsigned char* bytes, int length);

  // The container's run.
  const char* shownName_ = "";
  const char* alterationAdvice_ = kRemoveAdvice;
  static constexpr const char* kRemoveAdvice =
      TrNoop("edit it the same way, or remove it from the directory");
  int64_t imageStart_ = 0;  // of its sector data: after the image header
  int64_t imageEnd_ = 0;
  bool raw_ = false;  // a raw image: no headers anywhere
  RunBytes original_;
  RunPositions positions_;
  RunOutputs outputs_;
  OwnRead ownReads_[kFixedExtractCount + 1];  // the extracts', then the short records'
  SectorList sectors_;
  // The files.
  FileSource* source_ = nullptr;
  FileState files_[kMaxRunOutputs];
  static constexpr int kMaxSourceBytes =
      kDiskSlots * kMaxRecordLength + kFixedExtractCount * kMaxExtractBytes + kSectorBytes;
  unsigned char sourcePool_[kMaxSourceBytes];
  int sourceUsed_ = 0;
  unsigned char fileBytes_[kMaxRecordLength + 1];
  // The plan: per read sector (its index in sectors_), the bytes the files
  // put there.
  bool sectorPatched_[SectorList::kMax];
  short patchedFrom_[SectorList::kMax], patchedTo_[SectorList::kMax];  // where it is, if so
  unsigned char patchValue_[SectorList::kMax][kSectorBytes];
  short patchOwner_[SectorList::kMax][kSectorBytes];  // output index + 1; 0: unpatched
  ReadOverlay overlay_ = {};
  // What was written, read back.
  RunBytes rewritten_;
  RunOutputs rewrittenOutputs_;
  unsigned char chunk_[64 * 1024];
  PackMessages messages_;
};

#endif  // ZELVORIN_PACK_PACKER_H_
