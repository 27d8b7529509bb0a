/*
 * Carries a pack from opening the container to naming OUT, which happens only after the copy has
 * passed its check. WriteVerifiedCopy hands a VerifiedCopy to ReplaceOutput, whose callbacks write
 * the temporary, read it back through a second DiskImage, verify it and print the report. The
 * callbacks leave their outcome in status_ and said_, from which WriteVerifiedCopy picks what is
 * still to be said. A dry run lays the plan over the loaded container instead and verifies that.
 * NamesAFileOf serves the command line, before any of this.
 */
#include "pack/pack_output.h"

#include <cerrno>
#include <cstdio>

#include "common/command_line.h"
#include "common/container_input.h"
#include "common/extraction_plan.h"
#include "common/file_replacement.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "platform/platform.h"

namespace {

// The copy a pack writes: the container and the planned sectors over it,
// read back and verified, then the report of the changed files written
// and flushed, so that a report that cannot be written leaves OUT as it
// was.
class VerifiedCopy : public ReplacementContent {
 public:
  VerifiedCopy(Packer& packer, DiskImage& image, int index, const char* output,
               const char* program, DiskImage& check)
      : packer_(packer),
        image_(image),
        check_(check),
        index_(index),
        output_(output),
        program_(program) {}

  bool WriteTo(FileReplacement& out) override {
    status_ = packer_.WriteCopy(image_, out, output_);
    return status_ == Packer::kOk;
  }

  bool Check(FileReplacement& out) override {
    // The copy is read in the container's form.
    bool opened =
        image_.IsRaw() ? check_.OpenRaw(out.TemporaryPath()) : check_.Open(out.TemporaryPath());
    if (!opened) {
      platform::PrintError(Tr("%s: cannot read back %s: %s\n"), program_,
                           ShownName(out.TemporaryPath()).text(), platform::ErrorText(errno));
      said_ = true;
      return false;
    }
    status_ = packer_.Verify(check_, index_);
    check_.Open(nullptr);
    if (status_ != Packer::kOk) return false;
    // The report goes out only once the copy is verified, and one that cannot be written fails the
    // check, so OUT keeps its old bytes. PrintReport has then said why, and said_ keeps
    // WriteVerifiedCopy from saying more.
    said_ = !PrintReport(packer_, program_);
    return !said_;
  }

  Packer::Status status_ = Packer::kOk;  // what the packer's steps found
  bool said_ = false;                    // a failure already said

 private:
  Packer& packer_;
  DiskImage& image_;
  DiskImage& check_;  // the copy, read back
  int index_;
  const char* output_;
  const char* program_;
};

}  // namespace

bool PrintReport(const Packer& packer, const char* program) {
  char line[4096];
  for (int i = 0; i < packer.ChangedFiles(); ++i) {
    packer.FormatChange(i, line, sizeof line);
    PrintTo(stdout, "%s\n", line);
  }
  return FlushStandardOutput(program);
}

// Compares volume and file number, so a hard link or another spelling of the path is found. A
// directory that cannot be opened gives false too; main opens it again later and reports the
// failure.
bool NamesAFileOf(const char* directory, const char* output, bool (*isOwnName)(const char* name),
                  char* found, int size) {
  platform::FileId out, in, parent;
  if (!platform::IdentifyFile(output, &out)) return false;
  // A file of one name lies in one directory: unless that is directory,
  // none of its files is output, and their names need no look.
  char outDirectory[platform::kMaxPath];
  // For sub/out.d88 the part before the name is sub/; for plain out.d88 it is empty, and the
  // parent is the current directory.
  const char* name = platform::BaseName(output);
  std::snprintf(outDirectory, sizeof outDirectory, "%.*s", static_cast<int>(name - output), output);
  const char* outParent = outDirectory[0] != '\0' ? outDirectory : ".";
  // With more than one link the file may also lie in directory under another name, so its parent
  // proves nothing and the files are compared. If either directory cannot be identified, the
  // listing decides as well.
  if (out.links == 1 && platform::IdentifyFile(outParent, &parent) &&
      platform::IdentifyFile(directory, &in) &&
      (parent.volume != in.volume || parent.file != in.file))
    return false;
  platform::Directory listed;
  if (!platform::OpenDirectory(directory, &listed)) return false;
  // The callback is a plain function pointer and can capture nothing, so all it needs goes through
  // context.
  struct Search {
    platform::FileId out;
    bool (*isOwnName)(const char* name);
    const char* prefix;
    char* found;
    int size;
    bool named;
  } search = {out, isOwnName, listed.prefix, found, size, false};
  platform::ListNames(
      listed,
      [](const char* name, void* context) {
        Search* search = static_cast<Search*>(context);
        if (search->named || (search->isOwnName != nullptr && !search->isOwnName(name))) return;
        char path[2 * platform::kMaxPath];
        std::snprintf(path, sizeof path, "%s%s", search->prefix, name);
        platform::FileId id;
        if (!platform::IdentifyFile(path, &id) || id.volume != search->out.volume ||
            id.file != search->out.file)
          return;
        search->named = true;
        std::snprintf(search->found, search->size, "%s", path);
      },
      &search);
  platform::CloseDirectory(&listed);
  return search.named;
}

bool OpenImageToPack(DiskImage& image, const char* path, ContainerForm form, const char* imageText,
                     const char* program, int* index, const char* output) {
  InputFailure failure;
  if (!OpenContainer(image, path, form, &failure)) {
    ReportOpenFailure(program, path, failure);
    return false;
  }
  WarnOfRawTail(program, path, image, output);
  *index = 0;
  // The result is not looked at: in zelvorin-pack, CheckImageAndContainer has already refused text
  // that is no number.
  if (imageText != nullptr) ParseImageNumber(imageText, index);
  if (SelectForExtraction(image, *index)) return true;
  // A failed read is told apart first, or it would be reported as a missing image.
  if (image.GetReadError() != 0) {
    platform::PrintError(Tr("%s: cannot read %s: %s\n"), program, ShownInput(path).text(),
                         platform::ErrorText(image.GetReadError()));
    return false;
  }
  char count[32];
  DescribeImageCount(image.GetImageCount(), count, sizeof count);
  // The number as given: one too large for any container is not cut short.
  platform::PrintError(Tr("%s: no image %s in %s, which holds %s\n"), program,
                       imageText != nullptr ? imageText : "0", ShownInput(path).text(), count);
  return false;
}

int ReportMessages(const PackMessages& messages, const char* program, int status) {
  std::fflush(stdout);  // the report before the reasons, in one file too
  for (int i = 0; i < messages.Kept(); ++i) PrintReason(program, messages.Line(i));
  // With 30 messages, 20 were printed above and this line says 10 more.
  if (messages.Count() > messages.Kept())
    platform::PrintError(Tr("%s: and %d more like these\n"), program,
                         messages.Count() - messages.Kept());
  return status;
}

int WriteVerifiedCopy(Packer& packer, DiskImage& image, int index, const char* output,
                      const char* program, DiskImage& readBack) {
  if (output == nullptr) {
    packer.Overlay(image, true);
    Packer::Status status = packer.Verify(image, index);
    // Taken off before status is looked at, so image reads the container itself again on either
    // outcome.
    packer.Overlay(image, false);
    if (status != Packer::kOk) return ReportPackMessages(packer, program, status);
    return PrintReport(packer, program) ? 0 : 1;
  }
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  ReplacementRun run;
  VerifiedCopy copy(packer, image, index, output, program, readBack);
  Replaced replaced = ReplaceOutput(run, current, output, copy, Replacing::kUsersFile);
  if (replaced.Done()) {
    WarnIfUnflushed(replaced, program, output);
    return 0;
  }
  // The most exact cause comes first: what the packer found, then a failure already said, and only
  // then one of the replacement itself, such as a failed rename.
  if (copy.status_ != Packer::kOk) return ReportPackMessages(packer, program, copy.status_);
  if (copy.said_) return 1;
  return ReportReplaceFailure(replaced, program, output, Tr(kDryRunAdvice));
}
