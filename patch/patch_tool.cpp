/*
 * Makes, applies and lists patches that hold a BPS patch and two SHA-256 hashes for every changed
 * file of one disk image. CreatePatch runs the packer over an edited directory, fills the shared
 * patch from the outputs that differ, and writes it through ReplaceOutput. LoadPatch fills the
 * same shared patch from a directory, a ZIP file or standard input, so it must succeed before
 * ApplyPatch or ListPatch runs. ApplyPatch rebuilds the files in memory and sends them through the
 * packer's own steps, so a patched disk is planned like a packed one. The packer, patch and
 * buffers are file-wide objects, so only one operation can use them at a time.
 */
#include "patch/patch_tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/extraction_plan.h"
#include "common/file_replacement.h"
#include "common/range_digests.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "pack/directory_source.h"
#include "pack/pack_output.h"
#include "pack/packer.h"
#include "patch/bps.h"
#include "patch/patch_archive.h"
#include "platform/digests.h"
#include "platform/platform.h"

namespace {

const char kProgram[] = "zelvorin-patch";

// A patch file is read whole; a patch of every output of a disk is a few
// MB at most.
constexpr int64_t kMaxPatchFileBytes = 64 * 1024 * 1024;
// Every output of a run at its full length: the files built by a patch.
constexpr int kMaxTargetBytes =
    kDiskSlots * 16383 + kFixedExtractCount * kMaxExtractBytes + kShortRecords * kShortRecordBytes;

Packer packer;
PatchArchive archive;
ZipReader writtenBack;
Patch patch;
// The bps pointers that CreatePatch puts in patch.files point in here, so the pool must stay
// untouched while patch is in use.
unsigned char pool[kPatchPoolBytes];
// Used for two things: LoadPatch reads a patch file into it, and PatchContent::Check reads the new
// archive back into it. The second does not disturb the patch being written, whose BPS bytes are
// in pool.
unsigned char patchBytes[kMaxPatchFileBytes];
unsigned char targets[kMaxTargetBytes];
MemorySource::File files[kMaxRunOutputs];
unsigned char chunk[64 * 1024];
char readme[kMaxReadmeBytes];
platform::Digests digests;

bool Sha256(const unsigned char* data, int length, unsigned char* hash) {
  return platform::Sha256(data, static_cast<size_t>(length), hash);
}

// Each snprintf writes two digits and a terminator that the next one overwrites. For 32 hash bytes
// the last call writes text[62] and text[63] and ends the string at text[64], so text needs 65
// chars.
void HashText(const unsigned char* hash, char* text) {
  for (int i = 0; i < kSha256Bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", hash[i]);
}

const char* Shown(const char* path) {
  return std::strcmp(path, "-") == 0 ? "standard input" : path;
}

// The last component of path, for README.txt.
const char* BaseName(const char* path) {
  // Both separators count on every platform: "a/b\c.d88" gives "c.d88". A path with no separator
  // is returned whole, and the result points into path, so it lives only as long as path does.
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// The zelvorin-info --hash digests of a range of the container, as a line.
bool AddDigests(TextWriter* text, const char* what, DiskImage& image, int64_t start, int64_t length) {
  if (!digests.Start()) return false;
  int64_t bytes = AddContainerRange(image, start, length, &digests, chunk, sizeof chunk);
  platform::DigestText hex;
  // The read error is checked after the whole range has been read, so digests of a partly read
  // range never reach the text.
  if (image.GetReadError() != 0 || !digests.Finish(&hex)) return false;
  text->Add("  %s, %lld bytes:\n    crc32  %s\n    sha1   %s\n    sha256 %s\n    md5    %s\n", what,
            static_cast<long long>(bytes), hex.crc32, hex.sha1, hex.sha256, hex.md5);
  return true;
}

// Writes the archive's bytes into a replacement.
class ReplacementSink : public ZipSink {
 public:
  explicit ReplacementSink(FileReplacement& out) : out_(out) {}
  bool Append(const unsigned char* data, size_t length) override {
    return out_.Write(data, length);
  }

 private:
  FileReplacement& out_;
};

// The patch archive as ReplaceOutput writes it: read back (its directory
// holds every entry written), then the report written, before it gets its
// name.
class PatchContent : public ReplacementContent {
 public:
  explicit PatchContent(const char* output) : output_(output) {}

  bool WriteTo(FileReplacement& out) override {
    ReplacementSink sink(out);
    // Cleared first, so that a value other than 0 after a failed Write can be taken as the sink's
    // error. In that case said_ stays false and CreatePatch reports the failure through
    // ReportReplaceFailure.
    errno = 0;
    if (archive.Write(patch, &sink) == PatchArchive::Status::kOk) return true;
    // errno is the sink's, if it failed; the archive's reason otherwise.
    if (errno == 0) {
      platform::PrintError("%s: cannot write %s: %s\n", kProgram, output_, archive.Reason());
      said_ = true;
    }
    return false;
  }

  bool Check(FileReplacement& out) override {
    std::FILE* back = platform::OpenForReading(out.TemporaryPath());
    size_t length = back != nullptr ? std::fread(patchBytes, 1, sizeof patchBytes, back) : 0;
    if (back != nullptr) std::fclose(back);
    // The archive must open as a ZIP and hold patch.count + 3 entries: with 2 changed files,
    // exactly 5. When the file could not be opened, the fread and fclose above are skipped, so
    // errno still tells why.
    if (back == nullptr || writtenBack.Open(patchBytes, static_cast<int64_t>(length)) !=
                               ZipReader::Status::kOk ||
        writtenBack.Count() != patch.count + 3) {
      platform::PrintError("%s: cannot read back %s: %s\n", kProgram, out.TemporaryPath(),
                           back == nullptr ? platform::ErrorText(errno) : writtenBack.Reason());
      said_ = true;
      return false;
    }
    // A report that could not be printed counts as a failure already said: Check returns false and
    // CreatePatch ends with 1 without a second message.
    said_ = !PrintReport(packer, kProgram);
    return !said_;
  }

  bool said_ = false;  // a failure already said

 private:
  const char* output_;
};

// The pack's steps after Load, up to the plan, with the files of source.
Packer::Status PlanPack(FileSource& source) {
  // Each step runs only if the one before it gave kOk, and the first other status is what the
  // caller gets. Load must have succeeded on the packer before this.
  Packer::Status status = packer.Inventory(source);
  if (status == Packer::kOk) status = packer.Changes();
  if (status == Packer::kOk) status = packer.Plan();
  return status;
}

}  // namespace

// Returns the exit code: 0 when the patch is written, 2 when no file differs, 1 when digests,
// reading or writing fail, and what ReportPackMessages gives when the pack itself is refused.
int CreatePatch(const PatchContainer& container, FileSource& edited, const char* output) {
  DiskImage& image = *container.image;
  packer.Reset();
  Packer::Status status = packer.Load(image, container.index, Shown(container.path));
  if (status == Packer::kOk) status = PlanPack(edited);
  // A patch is made only of what would pack: so it applies to its source.
  if (status == Packer::kOk) {
    // The overlay is on only while Verify runs, and comes off whatever Verify returns. The image
    // is read again below for the digests in README.txt, which must describe the container as it
    // is.
    packer.Overlay(image, true);
    status = packer.Verify(image, container.index);
    packer.Overlay(image, false);
  }
  if (status != Packer::kOk) return ReportPackMessages(packer, kProgram, status);
  if (packer.ChangedFiles() == 0) {
    platform::PrintError("%s: no file of %s differs from image %d of %s: no patch written\n",
                         kProgram, edited.Prefix()[0] != '\0' ? edited.Prefix() : "the directory",
                         container.index, Shown(container.path));
    return 2;
  }

  // The files: a BPS patch of each changed one, and both its hashes.
  patch.count = 0;
  int used = 0;
  for (int i = 0; i < packer.OutputCount(); ++i) {
    if (!packer.Changed(i)) continue;
    const RunOutput& output = packer.Output(i);
    // Entries are filled without gaps: if only outputs 1 and 3 changed, they become files[0] and
    // files[1].
    PatchFile& file = patch.files[patch.count++];
    // Output names are at most kMaxOutputNameBytes ("DRIVER1.BIN").
    std::snprintf(file.name, sizeof file.name, "%.*s", kMaxOutputNameBytes, output.name);
    // The patches lie end to end in pool. Each is given room for its worst case, CreateBound, but
    // used then grows only by the length really made. Both sides have output.length bytes, since a
    // patch never changes a file's size; ApplyPatch refuses one that does.
    bps::Result made = bps::Create(packer.Original(i), output.length, packer.Edited(i),
                                   output.length, pool + used, bps::CreateBound(output.length));
    if (made.status != bps::Status::kOk ||
        !Sha256(packer.Original(i), output.length, file.sourceSha256) ||
        !Sha256(packer.Edited(i), output.length, file.targetSha256)) {
      platform::PrintError("%s: cannot make the patch of %s: %s\n", kProgram, output.name,
                           made.status != bps::Status::kOk ? made.reason : "no digests");
      return 1;
    }
    file.bps = pool + used;
    file.bpsLength = made.length;
    used += made.length;
  }

  // README.txt: what it changes, what it was made from, how to apply it.
  TextWriter text(readme, sizeof readme);
  text.Add(
      "This is a zelvorin patch. It changes these files that zelvorin extracts\n"
      "from image %d of a %s disk image:\n\n",
      container.index, image.IsRaw() ? "raw 2D" : "D88");
  char line[4096];
  // FormatChange counts changes, not outputs, so the index runs to ChangedFiles and needs no test
  // with Changed.
  for (int i = 0; i < packer.ChangedFiles(); ++i) {
    packer.FormatChange(i, line, sizeof line);
    text.Add("  %s\n", line);
  }
  // ListPatch finds this paragraph by a line starting with "It was made from" and prints up to the
  // next empty line. Keep that wording at the start of a line, and put no empty line before the
  // digests end.
  text.Add("\nIt was made from ");
  // Only the last component goes in, so the user's directories are not passed on with the patch.
  text.AddShown(BaseName(Shown(container.path)), false);
  text.Add(", image %d%s:\n", container.index, image.IsRaw() ? " (a raw 2D image)" : "");
  const int64_t imageStart = image.GetImageOffset(container.index);
  // A raw image is its whole file.
  const int64_t imageSize = image.IsRaw() ? -1 : static_cast<uint32_t>(image.GetImageSize());
  char what[32];
  std::snprintf(what, sizeof what, "image %d", container.index);
  // Length -1 asks for everything from the start offset on. The two calls share digests and chunk,
  // so they must run one after the other. EIO stands in below when the digests failed and the
  // image has no read error of its own.
  if (!AddDigests(&text, "the container", image, 0, -1) ||
      !AddDigests(&text, what, image, imageStart, imageSize)) {
    platform::PrintError(
        "%s: cannot read %s: %s\n", kProgram, Shown(container.path),
        platform::ErrorText(image.GetReadError() != 0 ? image.GetReadError() : EIO));
    return 1;
  }
  // The newline that opens this text makes the empty line at which ListPatch stops.
  text.Add(
      "\nThese are for information only. The patch applies to any dump of the same\n"
      "disk whose files it changes hold the bytes that source.sha256 names,\n"
      "whatever its header, sector order or other images.\n\n"
      "To apply it to your own copy of the disk, with zelvorin-patch:\n\n"
      "  zelvorin-patch --apply -i %d -o patched.d88 PATCH.zip your-disk.d88\n\n"
      "or on the zelvorin web page: choose your disk, then this patch. Or with any\n"
      "BPS patcher, file by file:\n\n"
      "  zelvorin -i %d -d files your-disk.d88\n"
      "  cd files && sha256sum -c ../source.sha256\n"
      "  (apply each NAME.bps of this patch to the file NAME)\n"
      "  sha256sum -c ../target.sha256 && cd ..\n"
      "  zelvorin-pack -i %d -d files -o patched.d88 your-disk.d88\n",
      container.index, container.index, container.index);
  patch.readme = readme;
  patch.readmeLength = text.Length();

  // The archive, under a temporary name; read back before it gets its name.
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  ReplacementRun run;
  PatchContent content(output);
  // ReplaceOutput drives content: WriteTo fills the temporary file, then Check reads it back and
  // prints the report. The said_ test after it keeps a failure from being reported twice.
  Replaced replaced = ReplaceOutput(run, current, output, content, Replacing::kUsersFile);
  if (!replaced.Done()) {
    if (content.said_) return 1;
    return ReportReplaceFailure(replaced, kProgram, output, nullptr);
  }
  WarnIfUnflushed(replaced, kProgram, output);
  const int count = patch.count;
  PrintTo(stdout, "%s: %d file%s changed, patch written to %s\n", kProgram, count,
          count == 1 ? "" : "s", output);
  return FlushStandardOutput(kProgram) ? 0 : 1;
}

// Fills the shared patch and returns true, or prints the reason and sets *status to the exit code:
// 1 when reading failed, 2 when what was read is not a usable patch. On success *status is left
// alone.
bool LoadPatch(const char* path, int* status) {
  PatchArchive::Status read;
  platform::Directory directory;
  const bool standardInput = std::strcmp(path, "-") == 0;
  // A directory is tried first, and a path that does not open as one is read as a ZIP file. "-"
  // always means standard input, even if a directory has that name.
  if (!standardInput && platform::OpenDirectory(path, &directory)) {
    DirectorySource source(directory, directory.prefix);
    read = archive.Read(source, &patch, pool, sizeof pool);
  } else {
    std::FILE* file =
        standardInput ? platform::OpenStandardInput() : platform::OpenForReading(path);
    if (file == nullptr) {
      platform::PrintError("%s: cannot open %s: %s\n", kProgram, Shown(path),
                           platform::ErrorText(errno));
      *status = 1;
      return false;
    }
    // The error is copied right after fread, before fgetc and fclose can change errno. EIO is used
    // if fread failed without setting it.
    errno = 0;
    size_t length = std::fread(patchBytes, 1, sizeof patchBytes, file);
    bool failed = std::ferror(file) != 0;
    int error = errno != 0 ? errno : EIO;
    // A full buffer alone does not prove the file too large. A file of exactly 64 MiB is accepted;
    // one more byte, found by fgetc, refuses it.
    bool more = !failed && length == sizeof patchBytes && std::fgetc(file) != EOF;
    std::fclose(file);
    if (failed) {
      platform::PrintError("%s: cannot read %s: %s\n", kProgram, Shown(path),
                           platform::ErrorText(error));
      *status = 1;
      return false;
    }
    if (more) {
      platform::PrintError("%s: %s is larger than %lld MiB: not a patch of zelvorin-patch\n",
                           kProgram, Shown(path), static_cast<long long>(kMaxPatchFileBytes >> 20));
      *status = 2;
      return false;
    }
    read = archive.ReadZip(patchBytes, static_cast<int64_t>(length), &patch, pool, sizeof pool);
  }
  if (read != PatchArchive::Status::kOk) {
    platform::PrintError("%s: %s: %s\n", kProgram, Shown(path), archive.Reason());
    *status = read == PatchArchive::Status::kFailed ? 1 : 2;
    return false;
  }
  return true;
}

// Nothing is written until every file of the patch has passed its checks and the packer has
// accepted the plan. A null output means a dry run. The caller must have filled patch with
// LoadPatch.
int ApplyPatch(const PatchContainer& container, const char* output) {
  DiskImage& image = *container.image;
  packer.Reset();
  Packer::Status status = packer.Load(image, container.index, Shown(container.path));
  if (status != Packer::kOk) return ReportPackMessages(packer, kProgram, status);

  // Every file the patch changes: on this disk, the bytes the patch was
  // made from, patched to the bytes it was made for.
  int refused = 0, used = 0;
  for (int i = 0; i < packer.OutputCount(); ++i)
    files[i] = {packer.Output(i).name, packer.Original(i), packer.Output(i).length};
  // A refused file does not end the loop, so one run names every file that does not fit. Only a
  // build without digests stops at once.
  for (int p = 0; p < patch.count; ++p) {
    const PatchFile& file = patch.files[p];
    const int i = packer.FindOutput(file.name);
    if (i < 0) {
      char count[64];
      const int records = [] {
        int n = 0;
        for (int k = 0; k < packer.OutputCount(); ++k)
          n += packer.Output(k).kind == OutputKind::kRecord;
        return n;
      }();
      if (records == 0) {
        std::snprintf(count, sizeof count, "none");
      } else {
        // Takes the last record's name from output records - 1, which relies on the records being
        // the first outputs: with 3 records, it is output 2.
        std::snprintf(count, sizeof count, "%d (ZD000-%s)", records,
                      packer.Output(records - 1).name);
      }
      platform::PrintError(
          "%s: the patch changes %s, which image %d of %s does not have: its "
          "records are %s\n",
          kProgram, file.name, container.index, Shown(container.path), count);
      ++refused;
      continue;
    }
    const int length = packer.Output(i).length;
    unsigned char found[kSha256Bytes];
    char want[65], got[65];
    if (!Sha256(packer.Original(i), length, found)) {
      platform::PrintError("%s: this build has no digests\n", kProgram);
      return 1;
    }
    // Compared before the BPS patch is applied, so a different disk is reported as such and not as
    // a patch that fails.
    if (std::memcmp(found, file.sourceSha256, kSha256Bytes) != 0) {
      HashText(file.sourceSha256, want);
      HashText(found, got);
      platform::PrintError(
          "%s: %s is not the file the patch was made from: its SHA-256 is %s, "
          "the patch's source %s\n",
          kProgram, file.name, got, want);
      ++refused;
      continue;
    }
    bps::Result applied =
        bps::Apply(file.bps, file.bpsLength, packer.Original(i), length, targets + used, length);
    if (applied.status != bps::Status::kOk || applied.length != length) {
      platform::PrintError(
          "%s: %s.bps cannot be applied: %s\n", kProgram, file.name,
          applied.status != bps::Status::kOk ? applied.reason : "it makes a file of another size");
      ++refused;
      continue;
    }
    // found is used again here, now for the hash of the bytes just made.
    if (!Sha256(targets + used, length, found) ||
        std::memcmp(found, file.targetSha256, kSha256Bytes) != 0) {
      HashText(file.targetSha256, want);
      HashText(found, got);
      platform::PrintError(
          "%s: %s.bps makes a file whose SHA-256 is %s, not %s as "
          "target.sha256 says\n",
          kProgram, file.name, got, want);
      ++refused;
      continue;
    }
    // Replaces the original bytes set above only once both hashes match. As used moves on only
    // here, the bytes of a refused file are overwritten by the next one.
    files[i].bytes = targets + used;
    used += length;
  }
  if (refused > 0) return 2;

  // Every output goes back, the unchanged ones with their own bytes, so a
  // change that would alter any other file is refused, as the pack does.
  MemorySource source(files, packer.OutputCount());
  // The packer still holds the image loaded at the start, so the plan compares these files with
  // that disk.
  status = PlanPack(source);
  if (status != Packer::kOk) return ReportPackMessages(packer, kProgram, status);
  int written = WriteVerifiedCopy(packer, image, container.index, output, kProgram);
  if (written != 0) return written;
  const int changed = packer.ChangedFiles(), sectors = packer.SectorsWritten();
  PrintTo(stdout, "%s: %d file%s changed, %d sector%s %s%s\n", kProgram, changed,
          changed == 1 ? "" : "s", sectors, sectors == 1 ? "" : "s",
          output == nullptr ? "would be written (dry run: nothing written)" : "written to ",
          output == nullptr ? "" : output);
  return FlushStandardOutput(kProgram) ? 0 : 1;
}

int ListPatch() {
  for (int p = 0; p < patch.count; ++p) {
    const PatchFile& file = patch.files[p];
    bps::Header header;
    bps::ReadHeader(file.bps, file.bpsLength, &header);
    char source[65], target[65];
    HashText(file.sourceSha256, source);
    HashText(file.targetSha256, target);
    PrintTo(stdout, "%s: %lld bytes, source sha256 %s, target sha256 %s\n", file.name,
            static_cast<long long>(header.targetSize), source, target);
  }
  // What README.txt says the patch was made from, as it says it.
  static char shown[4096];
  const char* text = patch.readme;
  const char* end = text != nullptr ? text + patch.readmeLength : nullptr;
  const char* from = nullptr;
  // With no README text p is null, the loop does not run, and the message after it is printed. The
  // text is walked by length with memchr, so it needs no terminator.
  for (const char* p = text; p != nullptr && p < end;) {
    const char* next = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = next != nullptr ? next : end;
    // The length is tested first, so that strncmp compares only bytes of this line; 16 is the
    // length of "It was made from".
    if (from == nullptr && lineEnd - p >= 16 && std::strncmp(p, "It was made from", 16) == 0)
      from = p;
    if (from != nullptr) {
      if (lineEnd == p) break;  // the empty line that ends it
      TextWriter line(shown, sizeof shown);
      char piece[4096];
      // Copied out to get a terminated string for AddShown. A line longer than 4095 bytes is cut.
      std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(lineEnd - p), p);
      line.AddShown(piece, true);
      PrintTo(stdout, "%s\n", shown);
    }
    // A last line without a newline sets p to end, which finishes the loop.
    p = next != nullptr ? next + 1 : end;
  }
  if (from == nullptr) PrintTo(stdout, "README.txt does not say what the patch was made from\n");
  return FlushStandardOutput(kProgram) ? 0 : 1;
}
