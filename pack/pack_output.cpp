#include "pack/pack_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_input.h"
#include "common/extraction_plan.h"
#include "common/file_replacement.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "platform/platform.h"

namespace {

// OUT's name in its directory, whose temporaries that ended runs left are
// removed before a new one is made.
const char* outName = nullptr;
bool IsOutName(const char* name) { return std::strcmp(name, outName) == 0; }

int CannotWrite(const char* program, const char* output, int error) {
  platform::PrintError("%s: cannot write %s: %s\n", program, ShownName(output).text(),
                       platform::ErrorText(error));
  return 1;
}

DiskImage check;  // the copy, read back

}  // namespace

bool OpenImageToPack(DiskImage& image, const char* path, ContainerForm form, const char* imageText,
                     const char* program, int* index, const char* output) {
  InputFailure failure;
  if (!OpenContainer(image, path, form, &failure)) {
    ReportOpenFailure(program, path, failure);
    return false;
  }
  WarnOfRawTail(program, path, image, output);
  *index = 0;
  if (imageText != nullptr) ParseImageNumber(imageText, index);
  if (SelectForExtraction(image, *index)) return true;
  if (image.GetReadError() != 0) {
    platform::PrintError("%s: cannot read %s: %s\n", program, ShownInput(path).text(),
                         platform::ErrorText(image.GetReadError()));
    return false;
  }
  char count[32];
  DescribeImageCount(image.GetImageCount(), count, sizeof count);
  // The number as given: one too large for any container is not cut short.
  platform::PrintError("%s: no image %s in %s, which holds %s\n", program,
                       imageText != nullptr ? imageText : "0", ShownInput(path).text(), count);
  return false;
}

int ReportMessages(const PackMessages& messages, const char* program, int status) {
  std::fflush(stdout);  // the report before the reasons, in one file too
  for (int i = 0; i < messages.Kept(); ++i)
    platform::PrintError("%s: %s\n", program, ShownName(messages.Line(i)).text());
  if (messages.Count() > messages.Kept())
    platform::PrintError("%s: and %d more like these\n", program,
                         messages.Count() - messages.Kept());
  return status;
}

int WriteVerifiedCopy(Packer& packer, DiskImage& image, int index, const char* output,
                      const char* program) {
  platform::Directory directory;
  FileReplacement out;
  Packer::Status status;
  if (output == nullptr) {
    packer.Overlay(image, true);
    status = packer.Verify(image, index);
    packer.Overlay(image, false);
  } else {
    outName = OpenOutputDirectory(output, &directory);
    if (outName == nullptr) return CannotWrite(program, output, errno);
    if (*outName == '\0') return CannotWrite(program, output, EISDIR);
    RemoveAbandonedTemporaries(directory, IsOutName);
    if (!out.Begin(directory, outName)) return CannotWrite(program, output, errno);
    status = packer.WriteCopy(image, out, output);
    if (status == Packer::kOk && !out.FinishWriting()) return CannotWrite(program, output, errno);
    if (status == Packer::kOk) {
      // The copy is read in the container's form.
      bool opened =
          image.IsRaw() ? check.OpenRaw(out.TemporaryPath()) : check.Open(out.TemporaryPath());
      if (opened) {
        status = packer.Verify(check, index);
      } else {
        platform::PrintError("%s: cannot read back %s: %s\n", program,
                             ShownName(out.TemporaryPath()).text(),
                             platform::ErrorText(errno));
        return 1;
      }
      check.Open(nullptr);
    }
  }
  if (status != Packer::kOk) return ReportPackMessages(packer, program, status);

  // The report is out before OUT gets its name: one that cannot be
  // written leaves OUT as it was.
  char line[4096];
  for (int i = 0; i < packer.ChangedFiles(); ++i) {
    packer.FormatChange(i, line, sizeof line);
    PrintTo(stdout, "%s\n", line);
  }
  if (!FlushStandardOutput(program)) return 1;
  if (output != nullptr && !out.Commit()) return CannotWrite(program, output, errno);
  return 0;
}
