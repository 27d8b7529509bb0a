// zelvorin-pack [OPTION]... -o OUT CONTAINER: writes OUT, a copy of
// CONTAINER whose sector data holds the files of a directory that zelvorin
// extracted from it and that have been edited, so that zelvorin extracts
// from OUT the same records and exactly those files. Nothing is written if
// that cannot be made true; the check is an extraction of what would be
// written, made before OUT gets its name.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_input.h"
#include "common/extraction.h"
#include "common/record_names.h"
#include "common/record_scan.h"
#include "common/standard_output.h"
#include "diskimage/disk_image.h"
#include "pack/directory_source.h"
#include "pack/packer.h"
#include "platform/platform.h"

namespace {

const char kUsageLine[] = "Usage: zelvorin-pack [-d DIR] [-i N] [-n] -o OUT d88file\n";

const char kHelp[] =
    "Usage: zelvorin-pack [OPTION]... -o OUT D88FILE\n"
    "Writes OUT, a copy of the D88 container D88FILE in which the sector data that\n"
    "the files of DIR came from hold those files as they are now: zelvorin run on\n"
    "OUT prints the same lines and writes exactly the files of DIR. Before OUT gets\n"
    "its name, the extraction of what would be written is compared with DIR; if it\n"
    "differs, nothing is written and the reasons are named. D88FILE - is standard\n"
    "input.\n"
    "\n"
    "  -d, --directory=DIR  the files to put back (default: the current directory)\n"
    "  -i, --image=N        image N of the container (0-based; default 0)\n"
    "  -o, --output=OUT     the container to write; an existing OUT is replaced\n"
    "  -n, --dry-run        check and report, and write nothing (no -o needed)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 if OUT was written (or the dry run passed); 1 on a wrong\n"
    "command line, or a container, directory or OUT that cannot be opened, read\n"
    "or written; 2 if the files cannot be put back (nothing is written).\n";

struct Options {
  const char* path = nullptr;
  const char* directory = nullptr;
  const char* image = nullptr;
  const char* output = nullptr;
  bool dryRun = false;
  char reason[256] = "";
};

enum class Parsed { kRun, kHelp, kVersion, kUsage };

Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  enum { kHelpOption = 256, kVersionOption };
  static const option kLongOptions[] = {
      {"directory", required_argument, nullptr, 'd'},
      {"image", required_argument, nullptr, 'i'},
      {"output", required_argument, nullptr, 'o'},
      {"dry-run", no_argument, nullptr, 'n'},
      {"help", no_argument, nullptr, kHelpOption},
      {"version", no_argument, nullptr, kVersionOption},
      {nullptr, 0, nullptr, 0},
  };
  Parsed parsed = Parsed::kRun;
  // The leading ':' keeps getopt quiet, as in zelvorin.
  for (int option; (option = getopt_long(argc, argv, ":d:i:o:n", kLongOptions, nullptr)) != -1;) {
    switch (option) {
      case 'd':
        options->directory = optarg;
        break;
      case 'i':
        options->image = optarg;
        break;
      case 'o':
        options->output = optarg;
        break;
      case 'n':
        options->dryRun = true;
        break;
      case kHelpOption:
        parsed = Parsed::kHelp;
        break;
      case kVersionOption:
        if (parsed != Parsed::kHelp) parsed = Parsed::kVersion;
        break;
      default:
        DescribeOptionError(option, argv[optind - 1], optopt, options->reason,
                            sizeof options->reason);
        return Parsed::kUsage;
    }
  }
  if (parsed != Parsed::kRun) return parsed;
  if (!CheckImageAndContainer(options->image, argc - optind, argv + optind, options->reason,
                              sizeof options->reason)) {
    return Parsed::kUsage;
  } else if (options->output == nullptr && !options->dryRun) {
    std::snprintf(options->reason, sizeof options->reason, "missing -o OUT (or -n)");
  } else if (options->output != nullptr && options->output[0] == '\0') {
    std::snprintf(options->reason, sizeof options->reason, "-o needs a file name, not ''");
  } else {
    options->path = argv[optind];
    const bool standardInput = std::strcmp(options->path, "-") == 0;
    if (options->output != nullptr &&
        (standardInput ? platform::IsStandardInput(options->output)
                       : platform::SameFile(options->path, options->output))) {
      std::snprintf(options->reason, sizeof options->reason,
                    "'%s' is the container itself: the pack never changes its input",
                    options->output);
      return Parsed::kUsage;
    }
    return Parsed::kRun;
  }
  return Parsed::kUsage;
}

Packer packer;  // about 25 MB: static storage
DiskImage image, check;

// OUT's name in its directory, whose temporaries that ended runs left are
// removed before a new one is made.
const char* outName = nullptr;
bool IsOutName(const char* name) { return std::strcmp(name, outName) == 0; }

void PrintMessages() {
  const PackMessages& messages = packer.Messages();
  for (int i = 0; i < messages.Kept(); ++i)
    platform::PrintError("zelvorin-pack: %s\n", messages.Line(i));
  if (messages.Count() > messages.Kept())
    platform::PrintError("zelvorin-pack: and %d more like these\n",
                         messages.Count() - messages.Kept());
}

// Says what the last step found and gives the exit status it calls for.
int Stop(Packer::Status status) {
  std::fflush(stdout);  // the report before the reasons, in one file too
  PrintMessages();
  return status;
}

// Splits OUT into its directory (opened in directory) and its name.
const char* OpenOutputDirectory(const char* out, platform::Directory* directory) {
  const char* name = out;
  for (const char* p = out; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  if (name == out) {
    platform::UseCurrentDirectory(directory);
    return name;
  }
  char parent[platform::kMaxPath];
  std::snprintf(parent, sizeof parent, "%.*s", static_cast<int>(name - out), out);
  return platform::OpenDirectory(parent, directory) ? name : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  platform::UseBinaryStandardStreams();
  Options options;
  switch (ParseCommandLine(argc, argv, &options)) {
    case Parsed::kHelp:
      PrintTo(stdout, "%s", kHelp);
      return FlushStandardOutput("zelvorin-pack") ? 0 : 1;
    case Parsed::kVersion:
      return PrintVersion("zelvorin-pack");
    case Parsed::kUsage:
      PrintUsageError("zelvorin-pack", kUsageLine, options.reason);
      return 1;
    case Parsed::kRun:
      break;
  }
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();

  InputFailure failure;
  if (!OpenContainer(image, options.path, &failure)) {
    ReportOpenFailure("zelvorin-pack", options.path, failure);
    return 1;
  }
  int index = 0;
  if (options.image != nullptr) ParseImageNumber(options.image, &index);
  if (!SelectForExtraction(image, index)) {
    if (image.GetReadError() != 0) {
      platform::PrintError("zelvorin-pack: cannot read %s: %s\n", ShownInputName(options.path),
                           std::strerror(image.GetReadError()));
      return 1;
    }
    char count[32];
    DescribeImageCount(image.GetImageCount(), count, sizeof count);
    platform::PrintError("zelvorin-pack: no image %d in %s, which holds %s\n", index,
                         ShownInputName(options.path), count);
    return 1;
  }
  packer.Reset();
  Packer::Status status = packer.Load(image, index, ShownInputName(options.path));
  if (status != Packer::kOk) return Stop(status);

  const char* directoryName = options.directory != nullptr ? options.directory : ".";
  platform::Directory directory;
  if (!platform::OpenDirectory(directoryName, &directory)) {
    platform::PrintError("zelvorin-pack: cannot open directory %s: %s\n", directoryName,
                         std::strerror(errno));
    return 1;
  }
  DirectorySource source(directory, options.directory != nullptr ? directory.prefix : "");
  status = packer.Inventory(source);
  if (status == Packer::kOk) status = packer.Changes();
  if (status == Packer::kOk) status = packer.Plan();
  if (status != Packer::kOk) return Stop(status);

  // The copy is checked before OUT gets its name: a dry run reads the
  // container through the plan, a run the temporary it wrote.
  platform::Directory outDirectory;
  FileReplacement out;
  if (options.dryRun) {
    packer.Overlay(image, true);
    status = packer.Verify(image, index);
    packer.Overlay(image, false);
  } else {
    outName = OpenOutputDirectory(options.output, &outDirectory);
    if (outName != nullptr && *outName != '\0') RemoveAbandonedTemporaries(outDirectory, IsOutName);
    if (outName == nullptr || *outName == '\0' || !out.Begin(outDirectory, outName)) {
      platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                           std::strerror(outName != nullptr && *outName == '\0' ? EISDIR : errno));
      return 1;
    }
    status = packer.WriteCopy(image, out, options.output);
    if (status == Packer::kOk && !out.FinishWriting()) {
      platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                           std::strerror(errno));
      return 1;
    }
    if (status == Packer::kOk) {
      if (check.Open(out.TemporaryPath())) {
        status = packer.Verify(check, index);
      } else {
        platform::PrintError("zelvorin-pack: cannot read back %s: %s\n", out.TemporaryPath(),
                             std::strerror(errno));
        status = Packer::kFailed;
      }
      check.Open(nullptr);
    }
  }
  if (status != Packer::kOk) return Stop(status);

  // The report is out before OUT gets its name: one that cannot be
  // written leaves OUT as it was.
  char line[4096];
  for (int i = 0; i < packer.ChangedFiles(); ++i) {
    packer.FormatChange(i, line, sizeof line);
    PrintTo(stdout, "%s\n", line);
  }
  if (!FlushStandardOutput("zelvorin-pack")) return 1;
  if (!options.dryRun && !out.Commit()) {
    platform::PrintError("zelvorin-pack: cannot write %s: %s\n", options.output,
                         std::strerror(errno));
    return 1;
  }
  const int changedFiles = packer.ChangedFiles(), sectorsWritten = packer.SectorsWritten();
  if (changedFiles == 0) {
    PrintTo(stdout, "zelvorin-pack: no file changed: %s\n",
            options.dryRun ? "a run would write an exact copy (dry run: nothing written)"
                           : "the output is an exact copy of the container");
  } else {
    PrintTo(stdout, "zelvorin-pack: %d file%s changed, %d sector%s %s%s\n", changedFiles,
            changedFiles == 1 ? "" : "s", sectorsWritten, sectorsWritten == 1 ? "" : "s",
            options.dryRun ? "would be written (dry run: nothing written)" : "written to ",
            options.dryRun ? "" : options.output);
  }
  return FlushStandardOutput("zelvorin-pack") ? 0 : 1;
}
