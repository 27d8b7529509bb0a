// zelvorin-convert [OPTION]... IN OUT, or --batch --to=FORM IN...:
// converts between a D88 container and a raw dump of the standard 2D disk,
// each way so that zelvorin loads the same 327,680 bytes from both.
#include <cstdio>
#include <cstring>

#include "common/command_line.h"
#include "common/file_replacement.h"
#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "common/translation.h"
#include "common/window_start.h"
#include "convert/batch_plan.h"
#include "convert/conversion.h"
#include "convert/disk_form.h"
#include "platform/platform.h"

namespace {

constexpr char kProgram[] = "zelvorin-convert";

// The usage lines of a wrong command line, in the messages' language.
const char* const kUsageLine = TrNoop(
    "Usage: zelvorin-convert [-i N] [--force] [--replace] [--from=FORM] [--to=FORM] IN OUT\n"
    "       zelvorin-convert --batch --to=FORM [--replace] [--force] IN...\n");

// Only marked for translation here; main passes it and the usage lines through Tr when it answers.
const char* const kHelp = TrNoop(
    "Usage: zelvorin-convert [OPTION]... IN OUT\n"
    "       zelvorin-convert --batch --to=FORM [OPTION]... IN...\n"
    "Converts a disk between its two forms: a D88 container (FORM d88; names\n"
    "ending in .d88 or .d77) and a raw dump of the standard 2D disk, its 80 tracks\n"
    "of 16 sectors of 256 bytes in order with no header (FORM raw; names ending in\n"
    ".2d), so that zelvorin loads the same 327,680 bytes from both. A D88 becomes\n"
    "the bytes zelvorin loads from its image N; a raw dump becomes one standard\n"
    "image named after IN, without the sectors the dump does not hold. A file's\n"
    "form is the option's, else its name's, in any case. IN - is standard input\n"
    "(give --from); an existing OUT is replaced only with --replace.\n"
    "\n"
    "  -i, --image=N   convert image N of a D88 (0-based; default 0)\n"
    "      --from=FORM IN's form: d88 or raw\n"
    "      --to=FORM   OUT's form: d88 or raw\n"
    "      --force     write a D88's load even where a sector is missing, short or\n"
    "                  recorded with a read error (zero or suspect bytes there)\n"
    "      --batch     convert each IN to a file beside it, its extension replaced\n"
    "                  (x.2d -> x.d88); nothing is written if an output exists, is\n"
    "                  an input, or is the output of two inputs\n"
    "      --replace   replace OUT, or with --batch the outputs, where they exist\n"
    "      --help      show this help and exit\n"
    "      --version   show the version and exit\n"
    "\n"
    "Exit status: 0 if every output was written; 1 on a wrong command line, a\n"
    "refused batch, or an input or output that cannot be read or written; 2 if a\n"
    "D88 was not converted because sectors of its load are at fault (nothing\n"
    "written for it). A batch gives 1 if any input or output failed, else 2 if\n"
    "any D88 was not converted so, else 0.\n");

// ParseCommandLine fills this from the options, and CheckPair adds the forms that names tell. from
// and to have a value from the start, so fromGiven and toGiven alone show whether the user chose
// one. Both stay false when a name told the form.
struct Options {
  const char* image = nullptr;
  ContainerForm from = ContainerForm::kD88;
  ContainerForm to = ContainerForm::kD88;
  bool fromGiven = false;  // else by the name
  bool toGiven = false;
  bool force = false;
  bool batch = false;
  bool replace = false;
  char** operands = nullptr;
  int operandCount = 0;
  char reason[kReasonSize] = "";
  // A Replaced that nothing has touched must count as Done, since main takes one that is not Done
  // for an OUT that cannot be written.
  Replaced inTheWay;  // OUT, if a device, FIFO, socket or directory is in its place
};

// Checks IN and OUT of the form without --batch; false with the reason.
bool CheckPair(Options* options, char* reason, int size) {
  TextWriter writer(reason, size);
  if (options->operandCount == 0) {
    writer.Add(Tr("missing IN and OUT"));
    return false;
  }
  // The operands are read only as far as their number is known: in after the test for none, out
  // after the tests for one and for too many.
  const char* in = options->operands[0];
  if (options->operandCount == 1) {
    writer.Add(Tr("missing OUT after '%s'"), in);
    return false;
  }
  if (options->operandCount > 2) {
    writer.Add(Tr("extra operand '%s'"), options->operands[2]);
    return false;
  }
  const char* out = options->operands[1];
  platform::Directory current;
  platform::UseCurrentDirectory(&current);
  // The order of the tests below matters. Those on the words come first, and the two calls of
  // FormFromName fill in from and to, so that the comparison of the forms after them holds. Only
  // then is the file system asked, and the input itself is ruled out before --replace is looked
  // at.
  bool standardInput = std::strcmp(in, "-") == 0;
  if (std::strcmp(out, "-") == 0) {
    writer.Add(Tr("OUT cannot be standard output: name a file"));
  } else if (*out == '\0') {
    writer.Add(Tr("OUT needs a file name, not ''"));
  } else if (standardInput && !options->fromGiven) {
    writer.Add(Tr("standard input needs --from=d88 or --from=raw"));
  } else if (!options->fromGiven && !FormFromName(in, &options->from)) {
    writer.Add(Tr("the name '%s' does not tell its form (.d88, .d77 or .2d): give --from=d88 or "
                  "--from=raw"),
               in);
  } else if (!options->toGiven && !FormFromName(out, &options->to)) {
    writer.Add(Tr("the name '%s' does not tell its form (.d88, .d77 or .2d): give --to=d88 or "
                  "--to=raw"),
               out);
  } else if (options->from == options->to) {
    writer.Add(Tr("IN and OUT are both %s: nothing to convert"), FormName(options->from));
  } else if (standardInput ? platform::IsStandardInput(out) : platform::SameFile(in, out)) {
    // Standard input has no name to compare, hence IsStandardInput. This test takes no account of
    // --replace, so the option cannot make a conversion write over its own input.
    writer.Add(Tr("'%s' is the input itself: a conversion never changes its input"), out);
  } else if (FindInTheWay(current, out, &options->inTheWay)) {
    return true;  // refused by main, as the write would refuse it, with or without --replace
  } else if (!options->replace && !platform::NamesNothing(out)) {
    // What cannot be looked at may be there: it is not replaced either.
    writer.Add(Tr("'%s' exists (--replace replaces it)"), out);
  } else {
    return true;
  }
  return false;
}

// These values are the indexes of kOptions, by which TakeOption is told its entry: a new option
// goes to the same place in both.
enum Option { kImage, kFrom, kTo, kForce, kBatch, kReplace };
constexpr OptionSpec kOptions[] = {
    {"image", 'i', true}, {"from", 0, true},   {"to", 0, true},
    {"force", 0, false},  {"batch", 0, false}, {"replace", 0, false},
};

bool TakeOption(int entry, const char* value, void* context, char* reason, int size) {
  Options* options = static_cast<Options*>(context);
  switch (entry) {
    case kImage:
      // Kept as text and checked by ParseCommandLine once all options are read.
      options->image = value;
      break;
    case kFrom:
      // A false return, with the reason written by ParseContainerForm, is how a wrong FORM stops
      // the parsing.
      options->fromGiven = true;
      return ParseContainerForm(value, &options->from, reason, size, "--from");
    case kTo:
      options->toGiven = true;
      return ParseContainerForm(value, &options->to, reason, size, "--to");
    case kForce:
      options->force = true;
      break;
    case kBatch:
      options->batch = true;
      break;
    case kReplace:
      options->replace = true;
      break;
  }
  return true;
}

Parsed ParseCommandLine(int argc, char** argv, Options* options) {
  // The reason lies in options so that main can still print it after this function has returned.
  char* reason = options->reason;
  const int size = sizeof options->reason;
  int first;
  Parsed parsed = ParseOptions(argc, argv, kOptions, TakeOption, options, reason, size, &first);
  // Anything but kRun is settled already, be it a request for help or a wrong option, and the
  // operands are not looked at.
  if (parsed != Parsed::kRun) return parsed;
  TextWriter out(reason, size);
  options->operands = argv + first;
  options->operandCount = argc - first;
  int index;
  // Only tested here; index is dropped and the text goes on to ChooseImage, which knows how many
  // images the input holds.
  if (options->image != nullptr && !ParseImageNumber(options->image, &index)) {
    out.Add(Tr("invalid image number '%s'"), options->image);
  } else if (!options->batch) {
    // When CheckPair returns false it has written the reason, and control falls through to kUsage
    // at the end.
    if (CheckPair(options, reason, size)) return Parsed::kRun;
  } else if (!options->toGiven) {
    out.Add(Tr("--batch needs --to=d88 or --to=raw"));
  } else if (options->operandCount == 0) {
    out.Add(Tr("missing IN"));
  } else if (options->operandCount > BatchPlan::kMaxInputs) {
    // BatchPlan::Plan would drop the inputs beyond its limit without a word, so a longer list has
    // to stop here.
    out.Add(Tr("more than %d inputs: give them in several runs"), BatchPlan::kMaxInputs);
  } else if (options->fromGiven && options->from == options->to) {
    // Every input would be refused as kSameForm; it is said once instead of once for each.
    out.Add(Tr("--from and --to are both %s: nothing to convert"), FormName(options->to));
  } else {
    return Parsed::kRun;
  }
  return Parsed::kUsage;
}

BatchPlan plan;  // about 4.3 MB: static storage

// Whether a target, by the stem its temporaries carry, is the name of one
// of the batch's outputs: their temporaries that ended runs left are
// removed once from each directory the batch writes in.
bool IsBatchOutput(const char* stem, const void*) {
  char own[kMaxStemBytes + 1];
  // Compares base names only, so a stem fits if the output of that name lies in another directory
  // of the batch. Before Plan has run the count is 0 and nothing fits.
  for (int i = 0; i < plan.Count(); ++i) {
    TemporaryStem(platform::BaseName(plan.At(i).output), own);
    if (std::strcmp(stem, own) == 0) return true;
  }
  return false;
}

// RunBatch hands this one object to every Convert, so what it remembers lasts for the whole batch.
ReplacementRun batchRun(IsBatchOutput);  // not a local static: no guard, no C++ runtime

int RunBatch(const Options& options) {
  // from goes in as nullptr unless --from was given; options.from would otherwise pass for a
  // choice and overrule the names.
  int refused = plan.Plan(options.operands, options.operandCount,
                          options.fromGiven ? &options.from : nullptr, options.to, options.replace);
  if (refused > 0) {
    static char text[kReasonSize];
    // All refused inputs are told, not just the first, so that one run shows everything there is
    // to put right.
    for (int i = 0; i < plan.Count(); ++i) {
      if (plan.At(i).refusal == BatchPlan::Refusal::kNone) continue;
      plan.Describe(i, text, sizeof text);
      PrintReason(kProgram, text);
    }
    platform::PrintError(TrPlural("%s: nothing written: %d of %d input refused\n",
                                  "%s: nothing written: %d of %d inputs refused\n",
                                  static_cast<unsigned long>(plan.Count())),
                         kProgram, refused, plan.Count());
    // One refused input is enough: no conversion has begun, and the other inputs are left
    // unconverted too.
    return kFailed;
  }
  int failed = 0, faulty = 0;
  for (int i = 0; i < plan.Count(); ++i) {
    const BatchPlan::Item& item = plan.At(i);
    // A failure does not end the loop; the remaining inputs are still converted. Outputs already
    // written stay.
    int status =
        Convert({item.input, item.from, item.output, options.image, options.force, &batchRun});
    failed += status == kFailed;
    faulty += status == kRefused;
  }
  // Convert returns one of three statuses, so what is neither failed nor faulty was converted: of
  // 10 inputs with 2 failed and 1 faulty, 7.
  int converted = plan.Count() - failed - faulty;
  const unsigned long inputs = static_cast<unsigned long>(plan.Count());
  // Both counts are tested together first, as either of the single cases below would leave the
  // other out.
  if (faulty > 0 && failed > 0) {
    PrintTo(stdout,
            TrPlural("%s: %d of %d input converted, %d refused for sectors at fault, %d failed\n",
                     "%s: %d of %d inputs converted, %d refused for sectors at fault, %d failed\n",
                     inputs),
            kProgram, converted, plan.Count(), faulty, failed);
  } else if (faulty > 0) {
    PrintTo(stdout,
            TrPlural("%s: %d of %d input converted, %d refused for sectors at fault\n",
                     "%s: %d of %d inputs converted, %d refused for sectors at fault\n", inputs),
            kProgram, converted, plan.Count(), faulty);
  } else if (failed > 0) {
    PrintTo(stdout,
            TrPlural("%s: %d of %d input converted, %d failed\n",
                     "%s: %d of %d inputs converted, %d failed\n", inputs),
            kProgram, converted, plan.Count(), failed);
  } else {
    PrintTo(stdout,
            TrPlural("%s: %d of %d input converted\n", "%s: %d of %d inputs converted\n", inputs),
            kProgram, converted, plan.Count());
  }
  // If the lines could not be written out, the run counts as failed even where every output was
  // made.
  if (!FlushStandardOutput(kProgram)) return kFailed;
  // Failure outweighs refusal: with 2 failed and 1 faulty the status is 1, and 2 is given only
  // when nothing failed.
  return failed > 0 ? kFailed : faulty > 0 ? kRefused : kConverted;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because it may change argc and argv, which everything after it reads.
  platform::TakeArguments(&argc, &argv);
  PrepareWindowStart(&argc, &argv, false);
  // Has to precede any reading, since IN may be standard input and a container's bytes must arrive
  // unchanged.
  platform::UseBinaryStandardStreams();
  Options options;
  Parsed parsed = ParseCommandLine(argc, argv, &options);
  if (parsed != Parsed::kRun)
    return AnswerCommandLine(parsed, kProgram, Tr(kHelp), Tr(kUsageLine), options.reason);
  // Both calls come before the first output is begun, so that they hold for every write of either
  // form.
  platform::ReportWriteFailuresAsErrors();
  platform::RemoveOnInterrupt();
  if (options.batch) return RunBatch(options);
  // CheckPair let this OUT through as if it were in order; here it is reported in the words of a
  // failed write, and Convert is not called.
  if (!options.inTheWay.Done())
    return ReportReplaceFailure(options.inTheWay, kProgram, options.operands[1], nullptr);
  // run is left out and so is nullptr: WriteOutput then makes a ReplacementRun for this conversion
  // alone.
  int status = Convert(
      {options.operands[0], options.from, options.operands[1], options.image, options.force});
  if (!FlushStandardOutput(kProgram)) return kFailed;
  return status;
}
