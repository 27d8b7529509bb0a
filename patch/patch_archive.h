// The format of a zelvorin patch: for each changed output NAME a BPS patch
// NAME.bps; source.sha256 and target.sha256, a line per changed file as
// sha256sum writes it ("HASH  NAME\n", 64 lower-case hex digits, two
// spaces); README.txt, free text. Written as a ZIP (README.txt, the two
// hash files, then the .bps files in the caller's order); read from any
// FileSource, so that a ZIP (ZipSource) and a directory of those files
// (the pack's DirectorySource) pass the same rules.
//
// Read accepts the files at the source's top or all in one folder (the
// first component of every name the same: "mypatch/ZD000.bps"), ignores
// directory entries (names ending in '/') and anything under __MACOSX/,
// and takes the hash files as sha256sum -c does: lines with " *" for the
// two spaces and upper-case hex, CR LF line ends, blank lines and '#'
// comments.
// It refuses, each with its reason: any other name (in a subfolder, in a
// second folder), a name twice, a .bps without its line in both hash files
// or a line without its .bps, a file listed twice in one hash file, a
// malformed line, missing hash files, a patch with no .bps, a file over
// its limit. Names are only matched, never used as paths.
//
// A PatchArchive holds about 1.5 MB (the ZIP writer and reader and a
// file's worth of scratch): keep it in static storage; one object serves
// any number of patches.
#ifndef ZELVORIN_PATCH_PATCH_ARCHIVE_H_
#define ZELVORIN_PATCH_PATCH_ARCHIVE_H_

#include <cstdint>

#include "common/disk_geometry.h"
#include "common/extraction_plan.h"
#include "common/record_scan.h"
#include "common/run_outputs.h"
#include "common/file_source.h"
#include "patch/bps.h"
#include "patch/zip_reader.h"
#include "patch/zip_source.h"
#include "patch/zip_writer.h"

// Limits of what Read takes: a .bps of a 16 KiB record needs about 16 KiB,
// and bps::Create's largest (of 65536 bytes) fits too.
constexpr int kMaxBpsBytes = 4 * 16384 + 1024;
constexpr int kMaxReadmeBytes = 64 * 1024;
constexpr int kSha256Bytes = 32;
// The longest line of a hash file, "HASH  DRIVER1.BIN\r\n": a file of
// kMaxRunOutputs of them is the largest a patch can need.
constexpr int kMaxHashLineBytes = 2 * kSha256Bytes + 2 + kMaxOutputNameBytes + 2;
constexpr int kMaxHashFileBytes = kMaxRunOutputs * kMaxHashLineBytes;
// The most a patch's .bps files and README.txt may hold, in making a patch
// and in reading one: every output at its largest, each changed in every
// byte (bps::CreateBound), and the README. A pool for Read of this size
// holds any patch zelvorin-patch makes; a patch needing more than the pool
// given is refused.
constexpr int kPatchPoolBytes = kDiskSlots * bps::CreateBound(kMaxRecordLength) +
                                kFixedExtractCount * bps::CreateBound(kMaxExtractBytes) +
                                kShortRecords * bps::CreateBound(kShortRecordBytes) +
                                kMaxReadmeBytes;

struct PatchFile {
  char name[kMaxOutputNameBytes + 1];  // the output's: "ZD042", "VOICE.BIN"
  unsigned char sourceSha256[kSha256Bytes];
  unsigned char targetSha256[kSha256Bytes];
  const unsigned char* bps;  // Write: the caller's; Read: in the pool
  int bpsLength;
};

struct Patch {
  int count = 0;
  PatchFile files[kMaxRunOutputs];
  const char* readme = nullptr;  // Write: the caller's (nullptr: empty); Read: in the pool
  int readmeLength = 0;          // Read: 0 if there is no README.txt
  bool hasReadme = false;        // Read: README.txt was there
};

class PatchArchive {
 public:
  enum class Status {
    kOk = 0,
    kFailed = 1,   // the sink, zlib or the source failed: Reason() says how
    kRefused = 2,  // not a patch of this format, or not one to write: Reason() says why
  };

  // Writes patch as a ZIP into sink. kRefused for no files or more than
  // kMaxRunOutputs, a name that is no output's or given twice, a .bps over
  // kMaxBpsBytes or a README over kMaxReadmeBytes: Read would refuse it.
  Status Write(const Patch& patch, ZipSink* sink);

  // Reads the patch source holds into *patch, in the order of the outputs
  // (ZD000-ZD1279 by number, VOICE.BIN, DRIVER1-3.BIN, ZV000-ZV004), the
  // README and the .bps bytes copied into pool (capacity bytes; see
  // kPatchPoolBytes). The .bps files are checked as far as their magic and
  // their own CRC32; applying them is the caller's.
  Status Read(FileSource& source, Patch* patch, unsigned char* pool, int capacity);

  // Read over a ZIP archive in memory (its bytes kept while patch is used).
  Status ReadZip(const unsigned char* zip, int64_t length, Patch* patch, unsigned char* pool,
                 int capacity);

  // After a failure or refusal: why, naming the file as the source does.
  const char* Reason() const { return reason_; }

 private:
  struct Listing;

  Status Fail(Status status, const char* format, ...) __attribute__((format(printf, 3, 4)));
  static void Visit(const char* name, void* context);
  Status Note(Listing* listing, const char* name);
  // Reads one file into scratch_, of at most limit bytes.
  Status ReadFile(FileSource& source, const Listing& listing, const char* name, int limit,
                  int* length);
  Status ParseHashes(const char* file, int length, bool target);

  ZipWriter writer_;
  ZipReader reader_;
  unsigned char scratch_[kMaxHashFileBytes];
  // Read: which outputs the hash files list, and their hashes.
  bool listed_[2][kMaxRunOutputs];
  unsigned char hashes_[2][kMaxRunOutputs][kSha256Bytes];
  char reason_[1024] = {};
};

#endif  // ZELVORIN_PATCH_PATCH_ARCHIVE_H_
