// zelvorin-info [OPTION]... CONTAINER...: lists the images and tracks of
// D88 containers and checks whether an image of each holds every sector
// zelvorin reads. Exit status 1 if a container cannot be opened or read
// (or on a wrong command line or an output failure), else 2 if something
// is missing, short or recorded with a read error, else 0. Writes no file.
// zelvorin-info --dat CONTAINER...: a datafile of the containers instead
// (info_dat.h); --json: the reports as one JSON document (info_json.h).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_form.h"
#include "common/container_input.h"
#include "common/extraction_check.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "diskimage/disk_image.h"
#include "info/info_dat.h"
#include "info/info_hashes.h"
#include "info/info_json.h"
#include "info/info_listing.h"
#include "platform/platform.h"

namespace {

const Translator kEnglish(nullptr);

// The usage lines of a wrong command line, in the messages' language.
const char* const kUsageLine = TrNoop(
    "Usage: zelvorin-info [-f FORM] [-i N] [--hash] [--json] CONTAINER...\n"
    "       zelvorin-info --dat [-f FORM] CONTAINER...\n");

const char* const kHelp = TrNoop(
    "Usage: zelvorin-info [OPTION]... CONTAINER...\n"
    "  or:  zelvorin-info --dat [-f FORM] CONTAINER...\n"
    "Lists the images and tracks of each D88 container and checks whether one\n"
    "image of it holds every sector that zelvorin reads, read whole and not\n"
    "recorded with a read error. Writes no file. CONTAINER - is standard input.\n"
    "A lone argument that names something is CONTAINER even if it starts with\n"
    "'-'; after -- every argument is.\n"
    "\n"
    "  -f, --format=FORM\n"
    "                 read each CONTAINER as FORM: d88 (the default), or raw\n"
    "                 for a raw 2D image (.2d, 327,680 bytes, one image)\n"
    "  -i, --image=N  check image N of each container (0-based; default 0)\n"
    "      --hash     add the CRC32, SHA-1, SHA-256 and MD5 (as crc32, sha1sum,\n"
    "                 sha256sum and md5sum give them) of each container, of each\n"
    "                 image, and of the bytes zelvorin loads from image N\n"
    "      --json     instead, write the reports as one JSON document on standard\n"
    "                 output, for scripts: the same numbers and exit status, and\n"
    "                 every record of every track\n"
    "      --dat      instead, write a Logiqx XML datafile of the containers on\n"
    "                 standard output: each file's name, size, CRC32, MD5 and SHA-1\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 if every container's image holds everything zelvorin reads;\n"
    "2 if something is missing, short or recorded with a read error, or a\n"
    "container does not hold image N;\n"
    "1 if a container cannot be opened or read, on a wrong command line, or if\n"
    "standard output cannot be written.\n"
    "With --dat: 0 if the datafile holds every container, else 1.\n");

DiskImage image;

bool reported = false;  // a report is on standard output already

// Ends the report on a container whose read failed with error.
int ReportReadFailure(const char* path, int error) {
  std::fflush(stdout);  // keep the order of both streams on a terminal
  platform::PrintError(Tr("zelvorin-info: cannot read %s: %s\n"), ShownInput(path).text(),
                       platform::ErrorText(error));
  return 1;
}

// The report on one container; its exit status (0, 1 or 2). With several
// containers each report has a heading and an empty line before it, as
// head(1) lays them out: one that cannot be opened has a message only.
// A read that fails with an error ends the report after the listing and
// check, or where the digests stop: none is printed of bytes not read.
// imageText: image index as the command line gives it ("0" without -i), so
// that a number too large for any container is named as given.
int Report(const char* path, ContainerForm form, int index, const char* imageText, bool several,
           bool hash) {
  InputFailure failure;
  if (!OpenContainer(image, path, form, &failure)) {
    int error = errno;
    std::fflush(stdout);  // keep the order of both streams on a terminal
    errno = error;
    ReportOpenFailure("zelvorin-info", path, failure);
    return 1;
  }
  if (several) PrintTo(stdout, "%s==> %s <==\n", reported ? "\n" : "", ShownInput(path).text());
  reported = true;
  if (image.IsRaw()) {
    std::fflush(stdout);  // the warning under its container's heading
    WarnOfRawTail("zelvorin-info", path, image, nullptr);
  }
  if (image.GetImageCount() == 0) PrintTo(stdout, "no image: the container holds no complete header\n");
  // A terminal that shows UTF-8 gets Shift_JIS image names decoded.
  const bool decodedNames = platform::StandardOutputShowsUtf8();
  for (int i = 0; i < image.GetImageCount(); ++i) ListImage(image, i, stdout, decodedNames);
  HashOutcome hashed = hash ? PrintHashes(image, index, stdout) : HashOutcome::kDone;
  if (hashed != HashOutcome::kDone) {
    int readError = image.GetReadError();
    image.Open(nullptr);
    if (hashed == HashOutcome::kReadError) return ReportReadFailure(path, readError);
    std::fflush(stdout);
    platform::PrintError(Tr("zelvorin-info: --hash: the digest library failed on %s\n"),
                         ShownInput(path).text());
    return 1;
  }
  bool complete;
  bool there = index == 0 || index < image.GetImageCount();
  char count[32];
  DescribeImageCount(image.GetImageCount(), count, sizeof count);
  if (!there) {
    // The check's heading, as its lines, is listing data: English in every
    // language, as is this line that stands in its place.
    char englishCount[32];
    DescribeImageCount(image.GetImageCount(), englishCount, sizeof englishCount, kEnglish);
    PrintTo(stdout, "extraction check of image %s: the container holds %s\n", imageText,
            englishCount);
    complete = false;
  } else {
    complete = CheckExtraction(image, index, stdout);
  }
  char noDisk[2 * platform::kMaxPath];
  bool empty = there && !complete &&
               DescribeNoDisk(image, index, ShownInput(path).text(), noDisk, sizeof noDisk);
  const bool noHeader = there && image.GetImageCount() == 0;
  int readError = image.GetReadError();
  image.Open(nullptr);
  if (readError != 0) return ReportReadFailure(path, readError);
  if (complete) {
    PrintTo(stdout, Tr("result: image %d holds every sector zelvorin reads\n"), index);
  } else if (noHeader) {
    PrintTo(stdout, Tr("result: %s holds no disk image (no complete header)\n"),
            ShownInput(path).text());
  } else if (empty) {
    // TRANSLATORS: %s says that the file holds no disk, and why.
    PrintTo(stdout, Tr("result: %s\n"), noDisk);
  } else if (!there) {
    PrintTo(stdout, Tr("result: image %s is not there: the container holds %s\n"), imageText,
            count);
  } else {
    PrintTo(stdout, "%s",
            Tr("result: sectors that zelvorin reads are missing, short or recorded with a "
               "read error\n"));
  }
  return complete ? 0 : 2;
}

// What the command line asks for.
struct CommandLine {
  ContainerForm form = ContainerForm::kD88;
  int index = 0;
  const char* imageText = "0";  // the image number as given
  bool hash = false;
  bool dat = false;
  bool json = false;
  // The first option given that --dat does not take, as --dat names it.
  const char* notWithDat = nullptr;
  int first = 1;          // the first container in argv
  char reason[kReasonSize] = "";  // what is wrong with the command line
};

// --help and --version are listed for --dat to refuse them in their turn.
enum Option { kFormat, kImage, kHash, kDat, kJson, kHelpOption, kVersionOption };
constexpr OptionSpec kOptions[] = {
    {"format", 'f', true}, {"image", 'i', true}, {"hash", 0, false},    {"dat", 0, false},
    {"json", 0, false},    {"help", 0, false},   {"version", 0, false},
};
// Each option as --dat names it in refusing it; nullptr: --dat takes it.
constexpr const char* kRefusedByDat[] = {nullptr,  "-i",     "--hash",   nullptr,
                                         "--json", "--help", "--version"};
static_assert(sizeof kRefusedByDat / sizeof *kRefusedByDat == sizeof kOptions / sizeof *kOptions,
              "one name for each option");

bool TakeOption(int entry, const char* value, void* context, char* reason, int size) {
  CommandLine* line = static_cast<CommandLine*>(context);
  if (line->notWithDat == nullptr) line->notWithDat = kRefusedByDat[entry];
  switch (entry) {
    case kFormat:
      return ParseContainerForm(value, &line->form, reason, size);
    case kImage:
      line->imageText = value;
      if (ParseImageNumber(value, &line->index)) break;
      TextWriter(reason, size).Add(Tr("invalid image number '%s'"), value);
      return false;
    case kHash:
      line->hash = true;
      break;
    case kDat:
      line->dat = true;
      break;
    case kJson:
      line->json = true;
      break;
  }
  return true;
}

// A wrong option or value wins over --dat with an option it refuses, which
// wins over --help and --version, which win over a missing container.
Parsed ParseCommandLine(int argc, char** argv, CommandLine* line) {
  if (IsSinglePath(argc, argv)) return Parsed::kRun;
  Parsed parsed = ParseOptions(argc, argv, kOptions, TakeOption, line, line->reason,
                               sizeof line->reason, &line->first);
  if (parsed == Parsed::kUsage) return parsed;
  if (line->dat && line->notWithDat != nullptr) {
    TextWriter(line->reason, sizeof line->reason).Add(Tr("--dat cannot be used with %s"),
                  line->notWithDat);
    return Parsed::kUsage;
  }
  if (parsed == Parsed::kRun && line->first == argc) {
    TextWriter(line->reason, sizeof line->reason).Add("%s", Tr("missing container"));
    return Parsed::kUsage;
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  PrepareWindowStart(&argc, &argv, false);
  platform::UseBinaryStandardStreams();
  CommandLine line;
  Parsed parsed = ParseCommandLine(argc, argv, &line);
  if (parsed != Parsed::kRun)
    return AnswerCommandLine(parsed, "zelvorin-info", Tr(kHelp), Tr(kUsageLine), line.reason);
  if ((line.hash || line.dat) && !CanHash()) {
    // TRANSLATORS: %s is the option, --dat or --hash.
    platform::PrintError(Tr("zelvorin-info: %s: this build has no digests (no zlib or Nettle)\n"),
                         line.dat ? "--dat" : "--hash");
    return 1;
  }
  const int first = line.first;

  // A file-size limit fails the copy of standard input with its reason.
  platform::ReportFileSizeLimitAsError();
  if (line.dat) {
    int status = WriteDatafile(argv + first, argc - first, ZELVORIN_VERSION);
    return FlushStandardOutput("zelvorin-info") ? status : 1;
  }
  if (line.json) {
    int status = PrintInfoJson(image, argv + first, argc - first,
                               InfoJsonOptions{line.form, line.index, line.hash, ZELVORIN_VERSION});
    return FlushStandardOutput("zelvorin-info") ? status : 1;
  }

  bool opened = true, complete = true;
  for (int i = first; i < argc; ++i) {
    int status =
        Report(argv[i], line.form, line.index, line.imageText, argc - first > 1, line.hash);
    opened = opened && status != 1;
    complete = complete && status == 0;
  }
  if (!FlushStandardOutput("zelvorin-info")) return 1;
  return !opened ? 1 : !complete ? 2 : 0;
}
