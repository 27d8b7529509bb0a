// zelvorin-pack [OPTION]... -o OUT CONTAINER: writes OUT, a copy of
// CONTAINER whose sector data holds the files of a directory that zelvorin
// extracted from it and that have been edited, so that zelvorin extracts
// from OUT the same records and exactly those files. Nothing is written if
// that cannot be made true; the check is an extraction of what would be
// written, made before OUT gets its name.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_input.h"
#include "common/run_outputs.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "diskimage/disk_image.h"
#include "pack/directory_source.h"
#include "pack/pack_output.h"
#include "pack/pack_summary.h"
#include "pack/packer.h"
#include "platform/platform.h"

namespace {

// The usage lines of a wrong command line, in the messages' language.
const char* const kUsageLine =
    TrNoop("Usage: zelvorin-pack [-d DIR] [-f FORM] [-i N] [-n] -o OUT CONTAINER\n");

const char* const kHelp = TrNoop(
    "Usage: zelvorin-pack [OPTION]... -o OUT CONTAINER\n"
    "Writes OUT, a copy of the D88 container CONTAINER in which the sector data\n"
    "that the files of DIR came from hold those files as they are now: zelvorin\n"
    "run on OUT prints the same lines and writes exactly the files of DIR. Before\n"
    "OUT gets its name, the extraction of what would be written is compared with\n"
    "DIR; if it differs, nothing is written and the reasons are named. CONTAINER\n"
    "- is standard input; OUT cannot be standard output, which takes the report.\n"
    "\n"
    "  -d, --directory=DIR  the files to put back (default: the current directory)\n"
    "  -f, --format=FORM    read CONTAINER as FORM: d88 (the default), or raw for a\n"
    "                       raw 2D image (.2d, 327,680 bytes, one image); OUT\n"
    "                       has the same form\n"
    "  -i, --image=N        image N of the container (0-based; default 0)\n"
    "  -o, --output=OUT     the container to write; an existing OUT is replaced\n"
    "  -n, --dry-run        check and report, and write nothing (no -o needed)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 if OUT was written (or the dry run passed); 1 on a wrong\n"
    "command line, or a container, directory or OUT that cannot be opened, read\n"
    "or written; 2 if the files cannot be put back (nothing is written).\n");

// A null pointer means the option was not given: main then reads the current directory, and
// OpenImageToPack takes image 0. The image number stays text so that a message can show it as
// typed, such as 1000001.
struct Options {
  const char* path = nullptr;
  const char* directory = nullptr;
  const char* image = nullptr;
  const char* output = nullptr;
  ContainerForm form = ContainerForm::kD88;
  bool dryRun = false;
  char reason[kReasonSize] = "";
};

// Each value is the row of its option in kOptions, which is what TakeOption switches on: -i is row
// 2, kImage. A new option needs its place in both, in the same order.
enum Option { kDirectory, kFormat, kImage, kOutput, kDryRun };
constexpr OptionSpec kOptions[] = {
    {"directory", 'd', true}, {"format", 'f', true},   {"image", 'i', true},
    {"output", 'o', true},    {"dry-run", 'n', false},
};

// Stores one option as ParseOptions meets it. Only the form can be refused here, since
// ParseContainerForm checks it and is given the reason to fill; the image number and the output
// name are judged later, in ParseCommandLine, once all options are known.
bool TakeOption(int entry, const char* value, void* context, char* reason, int size) {
  Options* options = static_cast<Options*>(context);
  switch (entry) {
    case kDirectory:
      options->directory = value;
      break;
    case kFormat:
      return ParseContainerForm(value, &options->form, reason, size);
    case kImage:
      options->image = value;
      break;
    case kOutput:
      options->output = value;
      break;
    case kDryRun:
      options->dryRun = true;
      break;
  }
  return true;
}

// The checks of the text come before those that look at files, and the first that fails ends in
// kUsage with its reason in options. On kRun path is set, and output is null only for a dry run.
Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  int first;
  Parsed parsed = ParseOptions(argc, argv, kOptions, TakeOption, options, options->reason,
                               sizeof options->reason, &first);
  if (parsed != Parsed::kRun) return parsed;
  if (!CheckImageAndContainer(options->image, argc - first, argv + first, options->reason,
                              sizeof options->reason)) {
    return Parsed::kUsage;
  }
  TextWriter reason(options->reason, sizeof options->reason);
  // A dry run may do without -o, but one given with -n must still be a usable name: '--output=-
  // -n' is refused below.
  if (options->output == nullptr && !options->dryRun) {
    reason.Add("%s", Tr("missing -o OUT (or -n)"));
  } else if (options->output != nullptr && options->output[0] == '\0') {
    reason.Add("%s", Tr("-o needs a file name, not ''"));
  } else if (options->output != nullptr && std::strcmp(options->output, "-") == 0) {
    reason.Add("%s", Tr("-o needs a file name, not '-': the report goes to standard output"));
  } else {
    options->path = argv[first];
    const bool standardInput = std::strcmp(options->path, "-") == 0;
    // Compared by file, not by spelling, so './in.d88' is caught as 'in.d88'. For '-' there is no
    // path to compare, so OUT is held against the file open as standard input.
    if (options->output != nullptr &&
        (standardInput ? platform::IsStandardInput(options->output)
                       : platform::SameFile(options->path, options->output))) {
      reason.Add(Tr("'%s' is the container itself: the pack never changes its input"),
                 options->output);
      return Parsed::kUsage;
    }
    char found[2 * platform::kMaxPath];
    // An OUT that is a hard link to a file of DIR is found whatever its own name. A dry run skips
    // this check, since it replaces nothing.
    if (options->output != nullptr && !options->dryRun &&
        NamesAFileOf(options->directory != nullptr ? options->directory : ".", options->output,
                     IsOutputName, found, sizeof found)) {
      reason.Add(Tr("'%s' is one of the files to put back (%s): the pack never changes its "
                    "input"),
                 options->output, found);
      return Parsed::kUsage;
    }
    return Parsed::kRun;
  }
  return Parsed::kUsage;
}

Packer packer;  // about 25 MB: static storage
DiskImage image;
// Only a real run uses it: a dry run verifies image itself, with the plan laid over it.
DiskImage readBack;  // the written copy, checked

}  // namespace

// The first step that fails ends the run, and OUT is not written before WriteVerifiedCopy. The
// values of Packer::Status serve as exit statuses, so a refusal comes out as 2, and renumbering
// them would change what callers see.
int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  PrepareWindowStart(&argc, &argv, false);
  platform::UseBinaryStandardStreams();
  Options options;
  Parsed parsed = ParseCommandLine(argc, argv, &options);
  if (parsed != Parsed::kRun)
    return AnswerCommandLine(parsed, "zelvorin-pack", Tr(kHelp), Tr(kUsageLine), options.reason);
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();

  int index;
  if (!OpenImageToPack(image, options.path, options.form, options.image, "zelvorin-pack", &index,
                       options.dryRun ? nullptr : options.output))
    return 1;
  packer.Reset();
  // A named object, not a temporary: text() has to stay valid through the later steps, whose
  // messages use it, not just until Load returns.
  const ShownName input = ShownInput(options.path);  // the Packer keeps it for its messages
  Packer::Status status = packer.Load(image, index, input.text());
  if (status != Packer::kOk) return ReportPackMessages(packer, "zelvorin-pack", status);

  const char* directoryName = options.directory != nullptr ? options.directory : ".";
  platform::Directory directory;
  if (!platform::OpenDirectory(directoryName, &directory)) {
    platform::PrintError(Tr("zelvorin-pack: cannot open directory %s: %s\n"),
                         ShownName(directoryName).text(), platform::ErrorText(errno));
    return 1;
  }
  // source keeps a reference to directory, so both live to the end of main. With -d extracted a
  // message names extracted/ZD007; without -d the prefix is empty and it names plain ZD007.
  DirectorySource source(directory, options.directory != nullptr ? directory.prefix : "");
  // Each step builds on the one before and runs only if that one passed; status then belongs to
  // the step whose messages are shown. WriteVerifiedCopy needs a Plan that passed.
  status = packer.Inventory(source);
  if (status == Packer::kOk) status = packer.Changes();
  if (status == Packer::kOk) status = packer.Plan();
  if (status != Packer::kOk) return ReportPackMessages(packer, "zelvorin-pack", status);

  // The copy is checked before OUT gets its name: a dry run reads the
  // container through the plan, a run the temporary it wrote.
  int written = WriteVerifiedCopy(packer, image, index, options.dryRun ? nullptr : options.output,
                                  "zelvorin-pack", readBack);
  if (written != 0) return written;
  const int changedFiles = packer.ChangedFiles(), sectorsWritten = packer.SectorsWritten();
  if (changedFiles == 0) {
    PrintTo(stdout, "%s",
            options.dryRun ? Tr("zelvorin-pack: no file changed: a run would write an exact copy "
                                "(dry run: nothing written)\n")
                           : Tr("zelvorin-pack: no file changed: the output is an exact copy of "
                                "the container\n"));
  } else {
    PrintPackSummary("zelvorin-pack", changedFiles, sectorsWritten,
                     options.dryRun ? nullptr : ShownName(options.output).text());
  }
  // The report lines were flushed before OUT got its name, so in a real run a failure here loses
  // only the summary: the status is 1 although OUT is complete.
  return FlushStandardOutput("zelvorin-pack") ? 0 : 1;
}
