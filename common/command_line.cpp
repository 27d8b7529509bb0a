/*
 * Turns argv into a Parsed verdict and answers each verdict except a run. ParseOptions scans with
 * getopt_long, hands each recognised option to the program's take function, and stops at the first
 * error with its words in the reason buffer. AnswerCommandLine then takes the verdict and that
 * buffer, prints what is due and gives the exit status. The scan's state is getopt's own globals
 * (optind, optarg, optopt), so it must not be interleaved with another scan. Operands are checked
 * separately, by CheckImageAndContainer.
 */
#include "common/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/shown_name.h"
#include "common/standard_output.h"
#include "common/translation.h"
#include "platform/platform.h"

namespace {

// Ceiling for ParseImageNumber: one more digit on top of it gives at most 10,000,009, which still
// fits an int.
constexpr int kTooManyImages = 1000000;
// Sizes both getopt tables in ParseOptions and sets the help and version codes just past the
// entries' codes.
constexpr int kMaxOptions = 16;

}  // namespace

bool IsSinglePath(int argc, char** argv) {
  if (argc != 2) return false;
  for (const char* special : {"--help", "--version", "-"}) {
    if (std::strcmp(argv[1], special) == 0) return false;
  }
  // The file system is asked only about a name that starts with '-'; any other argument, even an
  // empty one, counts as a path here.
  return argv[1][0] != '-' || !platform::NamesNothing(argv[1]);
}

// *index is written only on success, so a caller's earlier value survives a bad number.
bool ParseImageNumber(const char* text, int* index) {
  // Without this test an empty string would skip the loop and pass as 0.
  if (*text == '\0') return false;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    // Capped inside the loop, before the next multiplication, so no length of digits can overflow.
    // The scan still goes on to the end: "99999999x" is refused, not capped.
    if (value > kTooManyImages) value = kTooManyImages;
  }
  *index = value;
  return true;
}

void DescribeOptionError(int option, const char* argument, int optionCharacter, char* text,
                         int size) {
  bool isLong = std::strncmp(argument, "--", 2) == 0;
  // The whole length when there is no '=', so argument[nameLength] is then the terminating NUL;
  // "--strict=yes" gives 8.
  int nameLength = static_cast<int>(std::strcspn(argument, "="));
  // "--strict=yes": glibc returns '?' with optopt set, MinGW-w64 ':'; a
  // value given with '=' is never missing.
  bool valueGiven = argument[nameLength] == '=';
  if (option == ':' && !(isLong && valueGiven)) {
    if (isLong) {
      std::snprintf(text, size, Tr("option '%s' requires an argument"), argument);
    } else {
      std::snprintf(text, size, Tr("option requires an argument -- '%c'"), optionCharacter);
    }
  } else if (isLong && optionCharacter != 0) {
    // The precision cuts the value off: "--strict=yes" is reported as '--strict'.
    std::snprintf(text, size, Tr("option '%.*s' doesn't allow an argument"), nameLength, argument);
  } else if (isLong) {
    std::snprintf(text, size, Tr("unrecognized option '%s'"), argument);
  } else {
    std::snprintf(text, size, Tr("invalid option -- '%c'"), optionCharacter);
  }
}

Parsed ParseOptions(int argc, char** argv, const OptionSpec* table, int count, OptionTaker take,
                    void* context, char* reason, int size, int* firstOperand) {
  // getopt_long's own tables, made from the program's: a long option
  // returns kFirstEntry + its entry, a letter the letter. The leading ':'
  // keeps getopt quiet, so that the reason is said between the usage lines.
  enum { kFirstEntry = 256, kHelpOption = kFirstEntry + kMaxOptions, kVersionOption };
  // Three more than the entries: help, version and the zeroed entry that ends the table for
  // getopt_long.
  option longOptions[kMaxOptions + 3] = {};
  // Room for the leading ':', a letter and a ':' for each entry, and the final NUL.
  char letters[1 + 2 * kMaxOptions + 1] = ":";
  int used = 1;
  int helpEntry = -1, versionEntry = -1;  // listed by the program, to see them too
  // Keeps both arrays in bounds; entries past the sixteenth are not recognised.
  if (count > kMaxOptions) count = kMaxOptions;
  for (int i = 0; i < count; ++i) {
    longOptions[i] = {table[i].name, table[i].takesValue ? required_argument : no_argument, nullptr,
                      kFirstEntry + i};
    if (std::strcmp(table[i].name, "help") == 0) helpEntry = i;
    if (std::strcmp(table[i].name, "version") == 0) versionEntry = i;
    if (table[i].letter == 0) continue;
    letters[used++] = table[i].letter;
    if (table[i].takesValue) letters[used++] = ':';
  }
  letters[used] = '\0';
  int end = count;
  // Added only if the program lists none, so that a listed one returns its own entry's code and
  // reaches take.
  if (helpEntry < 0) longOptions[end++] = {"help", no_argument, nullptr, kHelpOption};
  if (versionEntry < 0) longOptions[end++] = {"version", no_argument, nullptr, kVersionOption};
  longOptions[end] = {nullptr, 0, nullptr, 0};

  Parsed parsed = Parsed::kRun;
  optind = 0;  // a fresh scan, also for a second command line in one process
  for (int found; (found = getopt_long(argc, argv, letters, longOptions, nullptr)) != -1;) {
    // With three entries, codes 256 to 258 become entries 0 to 2. The built-in help code is 272,
    // above the range even of a full table.
    int entry = found >= kFirstEntry && found < kFirstEntry + count ? found - kFirstEntry : -1;
    for (int i = 0; i < count && entry < 0 && found < kFirstEntry; ++i) {
      if (table[i].letter != 0 && table[i].letter == found) entry = i;
    }
    if (entry >= 0) {
      // A refused value ends the scan with take's reason in place; *firstOperand is left unset, as
      // after every usage error.
      if (!take(entry, table[entry].takesValue ? optarg : nullptr, context, reason, size))
        return Parsed::kUsage;
      // Once take has seen a listed help or version, its code is replaced so that the branches
      // below treat it like the built-in one.
      if (entry == helpEntry) {
        found = kHelpOption;
      } else if (entry == versionEntry) {
        found = kVersionOption;
      } else {
        continue;
      }
    }
    if (found == kHelpOption) {
      parsed = Parsed::kHelp;
    } else if (found == kVersionOption) {
      // Help wins over version in either order. Neither ends the scan, so a wrong option after
      // --help still makes a usage error.
      if (parsed != Parsed::kHelp) parsed = Parsed::kVersion;
    } else {
      DescribeOptionError(found, argv[optind - 1], optopt, reason, size);
      return Parsed::kUsage;
    }
  }
  *firstOperand = optind;
  return parsed;
}

bool CheckImageAndContainer(const char* image, int count, char** operands, char* reason,
                            int size) {
  int index;
  // The number is parsed only to validate it; the value is dropped. A bad number is reported
  // before any fault in the operands.
  if (image != nullptr && !ParseImageNumber(image, &index)) {
    std::snprintf(reason, size, Tr("invalid image number '%s'"), image);
  } else if (count == 0) {
    std::snprintf(reason, size, "%s", Tr("missing container"));
  } else if (count > 1) {
    std::snprintf(reason, size, Tr("extra operand '%s'"), operands[1]);
  } else {
    return true;
  }
  return false;
}

void PrintUsageError(const char* program, const char* usageLine, const char* reason) {
  char more[256];
  // TRANSLATORS: %s is the program's name.
  std::snprintf(more, sizeof more, Tr("Try '%s --help' for more information.\n"), program);
  // The reason echoes what was given, so it is shown as names are.
  platform::PrintError("%s%s: %s\n%s", usageLine, program, ShownName(reason).text(), more);
}

int PrintVersion(const char* program) {
  PrintTo(stdout, "%s %s\nCopyright (C) %s\n", program, ZELVORIN_VERSION, ZELVORIN_COPYRIGHT);
  PrintTo(stdout, "%s",
          Tr("License MIT: <https://spdx.org/licenses/MIT.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n"));
  return FlushStandardOutput(program) ? 0 : 1;
}

int AnswerCommandLine(Parsed parsed, const char* program, const char* help, const char* usageLine,
                      const char* reason) {
  switch (parsed) {
    case Parsed::kHelp:
      PrintTo(stdout, "%s", help);
      return FlushStandardOutput(program) ? 0 : 1;
    case Parsed::kVersion:
      return PrintVersion(program);
    case Parsed::kUsage:
      PrintUsageError(program, usageLine, reason);
      return 1;
    // Leaves the switch for -1, which cannot be confused with the exit statuses 0 and 1.
    case Parsed::kRun:
      break;
  }
  return -1;
}

void DescribeImageCount(int count, char* text, int size) {
  DescribeImageCount(count, text, size, ProcessTranslator());
}

// Zero and one have whole messages of their own, so the plural lookup serves only the rest, where
// the catalog's rule picks the form by count.
void DescribeImageCount(int count, char* text, int size, const Translator& words) {
  if (count == 0) {
    std::snprintf(text, size, "%s", words.Translate("no image"));
  } else if (count == 1) {
    std::snprintf(text, size, "%s", words.Translate("1 image (0)"));
  } else {
    // TRANSLATORS: the images are numbered from 0; never fewer than 2.
    std::snprintf(text, size,
                  words.TranslatePlural("%d image (0-%d)", "%d images (0-%d)",
                                        static_cast<unsigned long>(count)),
                  count, count - 1);
  }
}
