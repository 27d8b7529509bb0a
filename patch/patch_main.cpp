// zelvorin-patch --create [-d DIR] [-f FORM] [-i N] -o PATCH CONTAINER
// zelvorin-patch --apply [-f FORM] [-i N] [-n] -o OUT PATCH CONTAINER
// zelvorin-patch --list PATCH
// Ships an edit of the files zelvorin extracts as a patch of those files
// (BPS patches with their SHA-256 in a ZIP), which applies to any dump of
// the same disk whose files it changes hold the bytes it was made from.
// The rules are the Patcher's (patch/patcher.h); this parses, opens the
// container, the edited files and the patch, writes the patch and reports.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/container_input.h"
#include "common/run_outputs.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "diskimage/disk_image.h"
#include "pack/directory_source.h"
#include "pack/pack_output.h"
#include "pack/pack_summary.h"
#include "patch/bps.h"
#include "patch/patch_folder.h"
#include "patch/patcher.h"
#include "platform/digests.h"
#include "platform/platform.h"

namespace {

const char kProgram[] = "zelvorin-patch";

// The usage lines of a wrong command line, in the messages' language.
const char* const kUsageLine = TrNoop(
    "Usage: zelvorin-patch --create [-d DIR] [-f FORM] [-i N] -o PATCH CONTAINER\n"
    "       zelvorin-patch --apply [-f FORM] [-i N] [-n] -o OUT PATCH CONTAINER\n"
    "       zelvorin-patch --list PATCH\n");

const char* const kHelp = TrNoop(
    "Usage: zelvorin-patch --create [-d DIR] [-f FORM] [-i N] -o PATCH CONTAINER\n"
    "       zelvorin-patch --apply [-f FORM] [-i N] [-n] -o OUT PATCH CONTAINER\n"
    "       zelvorin-patch --list PATCH\n"
    "Ships an edit of the files zelvorin extracts, not the disk: a patch of each\n"
    "changed file (a BPS patch, with the SHA-256 of the file before and after)\n"
    "in a ZIP archive, which applies to any dump of the same disk whose files it\n"
    "changes hold the bytes it was made from, whatever else differs (header,\n"
    "sector and track order, other images, the dumping tool).\n"
    "\n"
    "  --create  write PATCH from the files of DIR that differ from what zelvorin\n"
    "            extracts from image N of CONTAINER; only if zelvorin-pack would\n"
    "            put them back\n"
    "  --apply   write OUT, a copy of CONTAINER whose files the patch changes hold\n"
    "            their patched bytes, checked as zelvorin-pack checks its output\n"
    "  --list    the files PATCH changes, and what it says it was made from\n"
    "\n"
    "  -d, --directory=DIR  the edited files (default: the current directory)\n"
    "  -f, --format=FORM    read CONTAINER as FORM: d88 (the default), or raw for a\n"
    "                       raw 2D image (.2d, 327,680 bytes, one image); OUT\n"
    "                       has the same form\n"
    "  -i, --image=N        image N of the container (0-based; default 0)\n"
    "  -o, --output=FILE    the patch or the container to write; replaced\n"
    "  -n, --dry-run        check and report, and write nothing (--apply)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "PATCH may also be a directory holding the patch's files. CONTAINER - is\n"
    "standard input; FILE cannot be standard output, which takes the report.\n"
    "Exit status: 0 written (or the dry run passed); 1 a wrong command line, or a\n"
    "file that cannot be opened, read or written; 2 the patch cannot be made or\n"
    "applied (nothing is written).\n");

// kNone stands for no mode option seen yet. It is refused straight after the option loop, so code
// past parsing meets just the other three.
enum class Mode { kNone, kCreate, kApply, kList };

struct Options {
  Mode mode = Mode::kNone;
  const char* directory = nullptr;
  const char* image = nullptr;
  const char* output = nullptr;
  const char* patch = nullptr;
  const char* container = nullptr;
  ContainerForm form = ContainerForm::kD88;
  bool formGiven = false;
  bool dryRun = false;
  bool twoModes = false;  // --create, --apply and --list: more than one
  char reason[kReasonSize] = "";
};

// Whether out names path, or the standard input that path "-" is.
bool Names(const char* out, const char* path) {
  // Standard input has no path to compare, so "-" needs its own test: with "tool ... -o a.d88 - <
  // a.d88" the output is still the input file.
  return std::strcmp(path, "-") == 0 ? platform::IsStandardInput(out)
                                     : platform::SameFile(path, out);
}

Parsed Fail(Options* options, const char* format, ...) __attribute__((format(printf, 2, 3)));
Parsed Fail(Options* options, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TextWriter(options->reason, sizeof options->reason).AddV(format, args);
  va_end(args);
  return Parsed::kUsage;
}

enum Option { kCreate, kApply, kList, kDirectory, kFormat, kImage, kOutput, kDryRun };
constexpr OptionSpec kOptions[] = {
    {"create", 0, false},  {"apply", 0, false},  {"list", 0, false},    {"directory", 'd', true},
    {"format", 'f', true}, {"image", 'i', true}, {"output", 'o', true}, {"dry-run", 'n', false},
};

void TakeMode(Options* options, Mode mode) {
  options->twoModes = options->twoModes || (options->mode != Mode::kNone && options->mode != mode);
  options->mode = mode;
}

bool TakeOption(int entry, const char* value, void* context, char* reason, int size) {
  Options* options = static_cast<Options*>(context);
  switch (entry) {
    case kCreate:
      TakeMode(options, Mode::kCreate);
      break;
    case kApply:
      TakeMode(options, Mode::kApply);
      break;
    case kList:
      TakeMode(options, Mode::kList);
      break;
    case kDirectory:
      options->directory = value;
      break;
    case kFormat:
      options->formGiven = true;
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

Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  int first;
  Parsed parsed = ParseOptions(argc, argv, kOptions, TakeOption, options, options->reason,
                               sizeof options->reason, &first);
  if (parsed != Parsed::kRun) return parsed;
  if (options->mode == Mode::kNone)
    return Fail(options, Tr("one of --create, --apply and --list is needed"));
  if (options->twoModes)
    return Fail(options, Tr("only one of --create, --apply and --list may be given"));
  const int operands = argc - first;
  char found[2 * platform::kMaxPath];
  char** operand = argv + first;
  int index;
  if (options->image != nullptr && !ParseImageNumber(options->image, &index)) {
    return Fail(options, Tr("invalid image number '%s'"), options->image);
  }
  if (options->output != nullptr && options->output[0] == '\0')
    return Fail(options, Tr("-o needs a file name, not ''"));
  if (options->output != nullptr && std::strcmp(options->output, "-") == 0)
    return Fail(options, Tr("-o needs a file name, not '-': the report goes to standard output"));
  switch (options->mode) {
    case Mode::kList:
      if (options->directory != nullptr || options->image != nullptr ||
          options->output != nullptr || options->dryRun || options->formGiven)
        return Fail(options, Tr("--list takes a patch and no other option"));
      if (operands != 1)
        return Fail(options, operands == 0 ? Tr("missing patch") : Tr("extra operand"));
      options->patch = operand[0];
      return Parsed::kRun;
    case Mode::kCreate:
      if (options->dryRun) return Fail(options, Tr("-n is for --apply"));
      if (operands != 1)
        return Fail(options, operands == 0 ? Tr("missing container") : Tr("extra operand"));
      options->container = operand[0];
      if (options->output == nullptr) return Fail(options, Tr("missing -o PATCH"));
      if (Names(options->output, options->container)) {
        return Fail(options, Tr("'%s' is the container itself: the patch never changes its input"),
                    options->output);
      }
      if (NamesAFileOf(options->directory != nullptr ? options->directory : ".", options->output,
                       IsOutputName, found, sizeof found)) {
        return Fail(options,
                    Tr("'%s' is one of the edited files (%s): the patch never changes its input"),
                    options->output, found);
      }
      return Parsed::kRun;
    case Mode::kApply:
      if (options->directory != nullptr) return Fail(options, Tr("-d is for --create"));
      if (operands < 2)
        return Fail(options,
                    operands == 0 ? Tr("missing patch and container") : Tr("missing container"));
      if (operands > 2) {
        return Fail(options, Tr("extra operand '%s'"), operand[2]);
      }
      options->patch = operand[0];
      options->container = operand[1];
      if (options->output == nullptr && !options->dryRun)
        return Fail(options, Tr("missing -o OUT (or -n)"));
      if (std::strcmp(options->patch, "-") == 0 && std::strcmp(options->container, "-") == 0)
        return Fail(options, Tr("the patch and the container cannot both be standard input"));
      if (options->output != nullptr &&
          (Names(options->output, options->container) || Names(options->output, options->patch))) {
        return Fail(options, Tr("'%s' is an input: the patch never changes its inputs"),
                    options->output);
      }
      // A patch given as a directory of its files: none of them either.
      if (options->output != nullptr && std::strcmp(options->patch, "-") != 0 &&
          NamesAFileOf(options->patch, options->output, nullptr, found, sizeof found)) {
        return Fail(options,
                    Tr("'%s' is a file of the patch (%s): the patch never changes its inputs"),
                    options->output, found);
      }
      return Parsed::kRun;
    case Mode::kNone:
      break;
  }
  return Parsed::kUsage;
}

DiskImage disk;
DiskImage readBack;  // the written copy, checked
Patcher patcher;

// Tries to start a digest once, so that a build without them stops before any patch or container
// is opened.
bool CanDigest() {
  platform::Digests probe;  // released at once: the system holds few at a time
  return probe.Start();
}

// How messages name the patch and the container; the Patcher keeps them
// for the messages of its later steps, so they live as long as it does.
ShownName shownPatch(""), shownContainer("");

// Why the patch of the command line could not be read, kept aside.
PackMessages patchReasons;

int Report(const PackMessages& messages, int status) {
  return ReportMessages(messages, kProgram, status);
}

// Reads the patch at path, a ZIP file or a folder of its files, into the
// patcher; the exit status. Why it failed is in said (without the
// program's name), or where said is empty in the patcher's messages.
int LoadPatch(const char* path, char* said, int size) {
  said[0] = '\0';
  shownPatch = ShownInput(path);
  PatchFolder folder;
  const bool standardInput = std::strcmp(path, "-") == 0;
  if (!standardInput && folder.Open(path)) return patcher.Read(folder, shownPatch.text());
  std::FILE* file = standardInput ? platform::OpenStandardInput() : platform::OpenForReading(path);
  if (file == nullptr) {
    TextWriter(said, size)
        .Add(Tr("cannot open %s: %s"), shownPatch.text(), platform::ErrorText(errno));
    return 1;
  }
  errno = 0;
  unsigned char* bytes = patcher.Archive();
  const size_t length = std::fread(bytes, 1, kMaxPatchFileBytes, file);
  const bool failed = std::ferror(file) != 0;
  const int error = errno != 0 ? errno : EIO;
  const bool more = !failed && length == kMaxPatchFileBytes && std::fgetc(file) != EOF;
  std::fclose(file);
  if (failed) {
    TextWriter(said, size)
        .Add(Tr("cannot read %s: %s"), shownPatch.text(), platform::ErrorText(error));
    return 1;
  }
  if (more) {
    TextWriter(said, size)
        .Add(Tr("%s is larger than %lld MiB: not a patch of zelvorin-patch"), shownPatch.text(),
             static_cast<long long>(kMaxPatchFileBytes >> 20));
    return 2;
  }
  return patcher.ReadZip(bytes, static_cast<int64_t>(length), shownPatch.text());
}

// Reads the patch of the command line; the exit status, after saying why
// it cannot be read, or that PATCH and CONTAINER are swapped.
int LoadPatch(const Options& options) {
  static char said[kReasonSize];  // a name and the sentence
  const int status = LoadPatch(options.patch, said, sizeof said);
  if (status == 0) return 0;
  static char other[kReasonSize];  // two names and the sentence
  // The patch's reasons, which a try of the container as one replaces.
  patchReasons = patcher.Messages();
  if (status == 2 && options.mode == Mode::kApply && std::strcmp(options.container, "-") != 0 &&
      LoadPatch(options.container, other, sizeof other) == 0) {
    TextWriter(other, sizeof other)
        .Add(Tr("'%s' is no patch, but '%s' is one: PATCH and CONTAINER are swapped (the patch "
                "comes first)"),
             options.patch, options.container);
    PrintUsageError(kProgram, Tr(kUsageLine), other);
    return 1;
  }
  if (said[0] == '\0') return Report(patchReasons, status);
  PrintReason(kProgram, said);
  return status;
}

// The files the patch changes, their sizes and hashes, and what its
// README.txt says it was made from, as it says it.
int ListPatch() {
  const Patch& patch = patcher.Made();
  for (int p = 0; p < patch.count; ++p) {
    const PatchFile& file = patch.files[p];
    bps::Header header;
    bps::ReadHeader(file.bps, file.bpsLength, &header);
    char source[65], target[65];
    for (int i = 0; i < kSha256Bytes; ++i) {
      std::snprintf(source + 2 * i, 3, "%02x", file.sourceSha256[i]);
      std::snprintf(target + 2 * i, 3, "%02x", file.targetSha256[i]);
    }
    PrintTo(stdout, "%s: %lld bytes, source sha256 %s, target sha256 %s\n", file.name,
            static_cast<long long>(header.targetSize), source, target);
  }
  static char shown[4096];
  const char* text = patch.readme;
  const char* end = text != nullptr ? text + patch.readmeLength : nullptr;
  const char* from = nullptr;
  for (const char* p = text; p != nullptr && p < end;) {
    const char* next = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = next != nullptr ? next : end;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;  // CR LF, as README.txt has them
    if (from == nullptr && lineEnd - p >= 16 && std::strncmp(p, "It was made from", 16) == 0)
      from = p;
    if (from != nullptr) {
      if (lineEnd == p) break;  // the empty line that ends it
      TextWriter line(shown, sizeof shown);
      char piece[4096];
      std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(lineEnd - p), p);
      line.AddShown(piece, true);
      PrintTo(stdout, "%s\n", shown);
    }
    p = next != nullptr ? next + 1 : end;
  }
  if (from == nullptr)
    PrintTo(stdout, "%s", Tr("README.txt does not say what the patch was made from\n"));
  return FlushStandardOutput(kProgram) ? 0 : 1;
}

// The one place the patch file is written, as ReplaceOutput writes a
// user's file: length bytes of data under a temporary name beside output,
// then the report (false: it could not be written, and the patch is
// dropped), then output replaced. The exit status, after saying why.
int WritePatchFile(const char* output, const unsigned char* data, int64_t length,
                   bool (*report)()) {
  // The bytes, and the report once they are written and flushed.
  class PatchFile : public BytesContent {
   public:
    PatchFile(const unsigned char* data, size_t length, bool (*report)())
        : BytesContent(data, length), report_(report) {}
    bool Check(FileReplacement&) override {
      said_ = !report_();
      return !said_;
    }
    bool said_ = false;  // the report could not be written, and said so

   private:
    bool (*report_)();
  } content(data, static_cast<size_t>(length), report);
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  ReplacementRun run;
  Replaced replaced = ReplaceOutput(run, current, output, content, Replacing::kUsersFile);
  if (content.said_) return 1;
  if (!replaced.Done()) return ReportReplaceFailure(replaced, kProgram, output, nullptr);
  WarnIfUnflushed(replaced, kProgram, output);
  return 0;
}

// The report line of each changed file, written out.
bool PrintChanges() {
  char line[4096];
  for (int i = 0; i < patcher.Pack().ChangedFiles(); ++i) {
    patcher.Pack().FormatChange(i, line, sizeof line);
    PrintTo(stdout, "%s\n", line);
  }
  return FlushStandardOutput(kProgram);
}

int Create(DiskImage& image, int index, const Options& options) {
  const char* directoryName = options.directory != nullptr ? options.directory : ".";
  platform::Directory directory;
  if (!platform::OpenDirectory(directoryName, &directory)) {
    platform::PrintError(Tr("%s: cannot open directory %s: %s\n"), kProgram,
                         ShownName(directoryName).text(), platform::ErrorText(errno));
    return 1;
  }
  DirectorySource edited(directory, options.directory != nullptr ? directory.prefix : "");
  shownContainer = ShownInput(options.container);
  const int status = patcher.Create(image, index, shownContainer.text(), edited);
  if (status != 0) return Report(patcher.Messages(), status);
  // The report is out before the patch gets its name: one that cannot be
  // written leaves no patch.
  if (WritePatchFile(options.output, patcher.Archive(), patcher.ArchiveLength(), PrintChanges) != 0)
    return 1;
  const int count = patcher.Made().count;
  PrintTo(
      stdout,
      TrPlural("%s: %d file changed, patch written to %s\n",
               "%s: %d files changed, patch written to %s\n", static_cast<unsigned long>(count)),
      kProgram, count, ShownName(options.output).text());
  return FlushStandardOutput(kProgram) ? 0 : 1;
}

int Apply(DiskImage& image, int index, const Options& options) {
  const char* output = options.dryRun ? nullptr : options.output;
  shownContainer = ShownInput(options.container);
  int status = patcher.Apply(image, index, shownContainer.text());
  if (status != 0) return Report(patcher.Messages(), status);
  status = WriteVerifiedCopy(patcher.Pack(), image, index, output, kProgram, readBack);
  if (status != 0) return status;
  const int changed = patcher.Pack().ChangedFiles(), sectors = patcher.Pack().SectorsWritten();
  PrintPackSummary(kProgram, changed, sectors,
                   output == nullptr ? nullptr : ShownName(output).text());
  return FlushStandardOutput(kProgram) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::TakeArguments(&argc, &argv);
  PrepareWindowStart(&argc, &argv, false);
  platform::UseBinaryStandardStreams();
  Options options;
  Parsed parsed = ParseCommandLine(argc, argv, &options);
  if (parsed != Parsed::kRun)
    return AnswerCommandLine(parsed, kProgram, Tr(kHelp), Tr(kUsageLine), options.reason);
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();
  if (!CanDigest()) {
    platform::PrintError(
        Tr("%s: this build has no digests (no zlib or Nettle), which patches need\n"), kProgram);
    return 1;
  }

  if (options.mode != Mode::kCreate) {
    const int status = LoadPatch(options);
    if (status != 0) return status;
  }
  if (options.mode == Mode::kList) return ListPatch();
  int index;
  const char* keptIn = options.mode == Mode::kApply && !options.dryRun ? options.output : nullptr;
  if (!OpenImageToPack(disk, options.container, options.form, options.image, kProgram, &index,
                       keptIn))
    return 1;
  return options.mode == Mode::kApply ? Apply(disk, index, options) : Create(disk, index, options);
}
