// zelvorin-info [OPTION]... CONTAINER...: lists the images and tracks of
// D88 containers and checks whether an image of each holds every sector
// zelvorin reads. Exit status 1 if a container cannot be opened or read
// (or on a wrong command line or an output failure), else 2 if something
// is missing, short or recorded with a read error, else 0. Writes no file.
// zelvorin-info --dat CONTAINER...: a datafile of the containers instead
// (info_dat.h); --json: the reports as one JSON document (info_json.h).
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_form.h"
#include "common/container_input.h"
#include "common/extraction_check.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "diskimage/disk_image.h"
#include "info/info_dat.h"
#include "info/info_hashes.h"
#include "info/info_json.h"
#include "info/info_listing.h"
#include "platform/platform.h"

namespace {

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
    PrintTo(stdout, Tr("extraction check of image %s: the container holds %s\n"), imageText,
            count);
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

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  PrepareWindowStart(&argc, &argv, false);
  platform::UseBinaryStandardStreams();
  int index = 0;
  const char* imageText = "0";
  ContainerForm form = ContainerForm::kD88;
  bool hash = false, dat = false, json = false;
  int first = 1;  // the first path
  if (!IsSinglePath(argc, argv)) {
    enum { kHelpOption = 256, kVersionOption, kHashOption, kDatOption, kJsonOption };
    static const option kLongOptions[] = {
        {"format", required_argument, nullptr, 'f'},
        {"image", required_argument, nullptr, 'i'},
        {"hash", no_argument, nullptr, kHashOption},
        {"dat", no_argument, nullptr, kDatOption},
        {"json", no_argument, nullptr, kJsonOption},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersionOption},
        {nullptr, 0, nullptr, 0},
    };
    bool help = false, version = false;
    char reason[256] = "";  // the first thing wrong with the command line
    // The first option given that --dat does not take; an option that it
    // takes leaves this alone.
    const char* notWithDat = nullptr;
    auto notForDat = [&notWithDat](const char* name) {
      if (notWithDat == nullptr) notWithDat = name;
    };
    // The leading ':' keeps getopt quiet, as in zelvorin.
    for (int option; (option = getopt_long(argc, argv, ":f:i:", kLongOptions, nullptr)) != -1;) {
      if (option == 'f') {
        char wrong[256] = "";
        if (!ParseContainerForm(optarg, &form, wrong, sizeof wrong) && reason[0] == '\0')
          std::snprintf(reason, sizeof reason, "%s", wrong);
      } else if (option == 'i') {
        notForDat("-i");
        imageText = optarg;
        if (!ParseImageNumber(optarg, &index) && reason[0] == '\0')
          std::snprintf(reason, sizeof reason, Tr("invalid image number '%s'"), optarg);
      } else if (option == kHashOption) {
        notForDat("--hash");
        hash = true;
      } else if (option == kDatOption) {
        dat = true;
      } else if (option == kJsonOption) {
        notForDat("--json");
        json = true;
      } else if (option == kHelpOption) {
        notForDat("--help");
        help = true;
      } else if (option == kVersionOption) {
        notForDat("--version");
        version = true;
      } else if (reason[0] == '\0') {
        DescribeOptionError(option, argv[optind - 1], optopt, reason, sizeof reason);
      }
    }
    if (dat && notWithDat != nullptr && reason[0] == '\0')
      std::snprintf(reason, sizeof reason, Tr("--dat cannot be used with %s"), notWithDat);
    bool usage = reason[0] != '\0';
    if (help && !usage) {
      PrintTo(stdout, "%s", Tr(kHelp));
      return FlushStandardOutput("zelvorin-info") ? 0 : 1;
    }
    if (version && !usage) return PrintVersion("zelvorin-info");
    if (!usage && optind == argc)
      std::snprintf(reason, sizeof reason, "%s", Tr("missing container"));
    if (reason[0] != '\0') {
      PrintUsageError("zelvorin-info", Tr(kUsageLine), reason);
      return 1;
    }
    if ((hash || dat) && !CanHash()) {
      // TRANSLATORS: %s is the option, --dat or --hash.
      platform::PrintError(Tr("zelvorin-info: %s: this build has no digests (no zlib or Nettle)\n"),
                           dat ? "--dat" : "--hash");
      return 1;
    }
    first = optind;
  }

  // A file-size limit fails the copy of standard input with its reason.
  platform::ReportFileSizeLimitAsError();
  if (dat) {
    int status = WriteDatafile(argv + first, argc - first, ZELVORIN_VERSION);
    return FlushStandardOutput("zelvorin-info") ? status : 1;
  }
  if (json) {
    int status = PrintInfoJson(image, argv + first, argc - first,
                               InfoJsonOptions{form, index, hash, ZELVORIN_VERSION});
    return FlushStandardOutput("zelvorin-info") ? status : 1;
  }

  bool opened = true, complete = true;
  for (int i = first; i < argc; ++i) {
    int status = Report(argv[i], form, index, imageText, argc - first > 1, hash);
    opened = opened && status != 1;
    complete = complete && status == 0;
  }
  if (!FlushStandardOutput("zelvorin-info")) return 1;
  return !opened ? 1 : !complete ? 2 : 0;
}
