// zelvorin [OPTION]... CONTAINER: writes the data records, fixed extracts
// and short records of one disk image of a D88 container into a directory,
// one line on standard output per file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_form.h"
#include "common/container_input.h"
#include "common/disk_geometry.h"
#include "common/extraction_check.h"
#include "common/extractor.h"
#include "common/output.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "diskimage/disk_image.h"
#include "platform/platform.h"
#include "zelvorin/open_failure.h"
#include "zelvorin/run_warnings.h"

namespace {

const char kUsageLine[] = "Usage: zelvorin [d88file]\n";

const char* const kHelp = TrNoop(
    "Usage: zelvorin [OPTION]... CONTAINER\n"
    "Writes the data records (ZD000, ...), fixed extracts (VOICE.BIN, DRIVER1.BIN,\n"
    "DRIVER2.BIN, DRIVER3.BIN) and short records (ZV000-ZV004) of one disk image\n"
    "of a D88 container into a directory, raw, one line on standard output per\n"
    "file. Existing files of those names are replaced. CONTAINER - is standard\n"
    "input. A lone argument that names something is CONTAINER even if it starts\n"
    "with '-'; after -- every argument is.\n"
    "\n"
    "  -d, --directory=DIR  write the files into DIR, made with its parents if\n"
    "                       missing, instead of the current directory\n"
    "  -f, --format=FORM    read CONTAINER as FORM: d88 (the default), or raw for a\n"
    "                       raw 2D image (.2d, 327,680 bytes, one image)\n"
    "  -i, --image=N        extract image N of the container (0-based; default 0)\n"
    "  -t, --list           print the lines a run would print; write nothing\n"
    "      --strict         write nothing if a sector the run reads is missing,\n"
    "                       short or recorded with a read error; say which on\n"
    "                       standard error\n"
    "  -q, --quiet          print no warnings (an image that is not there, sectors\n"
    "                       not read or recorded with a read error, record files\n"
    "                       of another disk in DIR)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 if every file and line was written; 1 on a wrong command line,\n"
    "a container that cannot be opened or read, an image N it does not hold, or an\n"
    "output that cannot be written; 2 if --strict finds sectors missing, short or\n"
    "recorded with a read error.\n");

Extractor extractor;  // what the run writes, all read before the first file is

struct Options {
  const char* path = nullptr;
  const char* directory = nullptr;  // nullptr: the current directory
  const char* image = nullptr;      // as given; nullptr: image 0, unchecked
  ContainerForm form = ContainerForm::kD88;
  bool strict = false;
  bool quiet = false;
  bool list = false;
  char reason[kReasonSize] = "";  // what is wrong with the command line
};

enum Option { kDirectory, kFormat, kImage, kList, kQuiet, kStrict };
constexpr OptionSpec kOptions[] = {
    {"directory", 'd', true}, {"format", 'f', true}, {"image", 'i', true},
    {"list", 't', false},     {"quiet", 'q', false}, {"strict", 0, false},
};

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
    case kList:
      options->list = true;
      break;
    case kQuiet:
      options->quiet = true;
      break;
    case kStrict:
      options->strict = true;
      break;
  }
  return true;
}

Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  if (IsSinglePath(argc, argv)) {
    options->path = argv[1];
    return Parsed::kRun;
  }
  int first;
  Parsed parsed = ParseOptions(argc, argv, kOptions, TakeOption, options, options->reason,
                               sizeof options->reason, &first);
  if (parsed != Parsed::kRun) return parsed;
  if (!CheckImageAndContainer(options->image, argc - first, argv + first, options->reason,
                              sizeof options->reason))
    return Parsed::kUsage;
  options->path = argv[first];
  return Parsed::kRun;
}

int ReportReadFailure(const DiskImage& image, const char* path) {
  platform::PrintError(Tr("zelvorin: cannot read %s: %s\n"), ShownInput(path).text(),
                       platform::ErrorText(image.GetReadError()));
  return 1;
}

// Image index of the command line; -1 after saying why there is none.
int ChooseImage(const DiskImage& image, const Options& options) {
  if (options.image == nullptr) return 0;  // as always, even with no image
  int index = 0;
  ParseImageNumber(options.image, &index);  // checked with the command line
  if (index < image.GetImageCount()) return index;
  char count[32];
  DescribeImageCount(image.GetImageCount(), count, sizeof count);
  // TRANSLATORS: "no image 3 in a.d88, which holds 2 images (0-1)".
  platform::PrintError(Tr("zelvorin: no image %s in %s, which holds %s\n"), options.image,
                       ShownInput(options.path).text(), count);
  return -1;
}

// One container of a drop on zelvorin.exe (ExtractDrops): the run that
// "zelvorin -d FOLDER CONTAINER" makes, in the form DropForm chooses (a
// drop gives no option), with no line per file; refused, with nothing
// written, when it holds none of the sectors the run reads.
struct DropRun {
  DiskImage image;
  platform::Directory directory;
  RunFindings findings;
};
DropRun dropRun;

DropResult ExtractDropped(const char* path, const char* folder, void*) {
  DropRun& run = dropRun;
  std::FILE* file = platform::OpenForReading(path);
  int64_t size = file != nullptr ? platform::StreamSize(file) : -1;
  if (file != nullptr) std::fclose(file);
  ContainerForm form = DropForm(path, size);
  InputFailure failure;
  if (!OpenContainer(run.image, path, form, &failure)) {
    int error = errno;
    PrintOpenFailureLine();
    errno = error;
    ReportOpenFailure("zelvorin", path, failure);
    return {DropOutcome::kNotDone, 0};
  }
  if (!extractor.Read(run.image, 0)) {
    ReportReadFailure(run.image, path);
    return {DropOutcome::kNotDone, 0};
  }
  const int files = extractor.Outputs().count;
  // Nothing found: no image, or every sector missing, none even short.
  const SectorCount& sectors = extractor.Sectors();
  char words[kReasonSize];  // the drop says it in words of its own
  if (!extractor.Selected() ||
      (sectors.read == 0 && DescribeNoDisk(run.image, 0, path, words, sizeof words))) {
    bool rawSize = form == ContainerForm::kD88 && size == kDiskBytes;
    return {rawSize ? DropOutcome::kNoDiskOfRawSize : DropOutcome::kNoDisk, files};
  }
  if (!platform::MakeDirectories(folder, &run.directory)) {
    platform::PrintError(Tr("zelvorin: cannot create directory %s: %s\n"), ShownName(folder).text(),
                         platform::ErrorText(errno));
    return {DropOutcome::kNotDone, files};
  }
  run.findings = {path,    0, run.image.GetImageCount(), extractor.Selected(), sectors,
                  extractor.Outputs().records, &run.directory, folder};
  run.findings.form = form;
  DiskDirectory directory(&run.directory);
  Output output(nullptr, directory);
  bool written = extractor.Write(output);
  return {written ? DropOutcome::kExtracted : DropOutcome::kNotWritten, files};
}

void WarnOfDropped(void*) { PrintRunWarnings(dropRun.findings); }

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  const WindowStart& start = PrepareWindowStart(&argc, &argv, true);
  platform::UseBinaryStandardStreams();
  if (start.kind == StartKind::kGreeting) {
    PrintTo(stdout, "%s", Tr(kGreeting));
    return FlushStandardOutput("zelvorin") ? 0 : 1;
  }
  if (start.kind == StartKind::kDrop) {
    platform::ReportWriteFailuresAsErrors();
    platform::RemoveOnInterrupt();
    return ExtractDrops(argc - 1, argv + 1, {ExtractDropped, WarnOfDropped, nullptr});
  }
  Options options;
  Parsed parsed = ParseCommandLine(argc, argv, &options);
  if (parsed != Parsed::kRun)
    return AnswerCommandLine(parsed, "zelvorin", Tr(kHelp), kUsageLine, options.reason);
  // A reader of the report that goes away, or a file-size limit, is a
  // write error like any other: the run goes on and says so at the end.
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();

  DiskImage image;
  InputFailure failure;
  if (!OpenContainer(image, options.path, options.form, &failure)) {
    int error = errno;
    PrintOpenFailureLine();
    errno = error;
    ReportOpenFailure("zelvorin", options.path, failure);
    return 1;
  }
  int index = ChooseImage(image, options);
  if (index < 0) return 1;
  if (!extractor.Read(image, index)) return ReportReadFailure(image, options.path);
  char noDisk[kReasonSize];
  bool empty = extractor.Selected() && extractor.Sectors().read == 0 &&
               DescribeNoDisk(image, index, ShownInput(options.path).text(), noDisk, sizeof noDisk);
  // --strict judges the very reads whose bytes the run writes; the check
  // printed then tells where the faults lie.
  if (options.strict && !extractor.ReadWholeAndClean()) {
    CheckExtraction(image, index, stderr);
    if (image.GetReadError() != 0) return ReportReadFailure(image, options.path);
    if (empty) {
      platform::PrintError(Tr("zelvorin: %s; nothing written\n"), noDisk);
    } else {
      platform::PrintError("%s", Tr("zelvorin: sectors that the run reads are missing, short or "
                                    "recorded with a read error; nothing written\n"));
    }
    return 2;
  }

  // A listing makes no directory, but fails where a run could not make
  // it; it warns of one that is there already.
  platform::Directory directory;
  platform::UseCurrentDirectory(&directory);
  bool directoryThere = true;
  if (options.directory != nullptr &&
      !(options.list ? platform::CouldMakeDirectories(options.directory)
                     : platform::MakeDirectories(options.directory, &directory))) {
    platform::PrintError(Tr("zelvorin: cannot create directory %s: %s\n"),
                         ShownName(options.directory).text(), platform::ErrorText(errno));
    return 1;
  }
  if (options.directory != nullptr && options.list)
    directoryThere = platform::OpenDirectory(options.directory, &directory);

  DiskDirectory files(&directory);
  Output output(stdout, files, options.list);
  RunFindings findings = {options.path, index, image.GetImageCount(), extractor.Selected(),
                          extractor.Sectors(), 0, directoryThere ? &directory : nullptr,
                          options.directory};
  findings.records = extractor.Outputs().records;
  findings.form = options.form;
  findings.noDisk = empty ? noDisk : nullptr;
  bool written = extractor.Write(output);
  if (!options.quiet) {
    WarnOfRawTail("zelvorin", options.path, image, nullptr);
    PrintRunWarnings(findings);
  }
  return written ? 0 : 1;
}
