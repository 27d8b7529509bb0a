// What the programs' command lines share.
#ifndef ZELVORIN_COMMON_COMMAND_LINE_H_
#define ZELVORIN_COMMON_COMMAND_LINE_H_

#include "common/translation.h"

// True when the command line is exactly one argument that names a path:
// the form zelvorin has always taken, so such a path is never parsed as
// options, even when it starts with '-', as long as something of that
// name is there (a file, a directory, a link, even a dangling one). A lone
// "-x" or "--verbose" that names nothing is an option; "--help",
// "--version" and "-" are never paths.
bool IsSinglePath(int argc, char** argv);

// An image number as the user gives it: decimal digits only. False for
// anything else; a number too large for any container becomes 1,000,000.
bool ParseImageNumber(const char* text, int* index);

// What getopt_long's return of ':' or '?' means, as GNU tools say it, from
// the option's argument (argv[optind - 1]) and optopt: "unrecognized option
// '--verbose'", "invalid option -- 'C'", "option requires an argument --
// 'i'", "option '--image' requires an argument", "option '--strict'
// doesn't allow an argument". Takes an optstring that starts with ':'.
void DescribeOptionError(int option, const char* argument, int optionCharacter, char* text,
                         int size);

// What a program's command line asks for: a run, or only its help, its
// version, or the usage error it is.
enum class Parsed { kRun, kHelp, kVersion, kUsage };

// One option a program takes: its long name, its letter (0: none) and
// whether it takes a value. --help and --version are every program's: a
// program lists one ({"help", 0, false}) only to be given it through take
// as well, in its place among the others; it still means what it says.
struct OptionSpec {
  const char* name;
  char letter;
  bool takesValue;
};

// Takes one option of the command line: the index of its entry in the
// table and its value (nullptr for an option without one). False, with
// the reason written, for a value that is wrong.
using OptionTaker = bool (*)(int entry, const char* value, void* context, char* reason, int size);

// Reads the options of argv as GNU tools do (options and operands in any
// order, "--" ends the options, a long name shortened where that is
// unambiguous), giving each to take in order. kUsage with the reason
// (DescribeOptionError's words, or take's) at the first thing wrong; else
// kHelp if --help came, kVersion if --version did, kRun otherwise (a
// program that must weigh them against its other options lists them).
// *firstOperand is the index in argv of the first operand; argv is
// reordered so that the operands come last. At most 16 entries.
Parsed ParseOptions(int argc, char** argv, const OptionSpec* table, int count, OptionTaker take,
                    void* context, char* reason, int size, int* firstOperand);
template <int N>
Parsed ParseOptions(int argc, char** argv, const OptionSpec (&table)[N], OptionTaker take,
                    void* context, char* reason, int size, int* firstOperand) {
  return ParseOptions(argc, argv, table, N, take, context, reason, size, firstOperand);
}

// Checks what follows the options of a program that takes one container:
// an image number as given (nullptr: none) and the operands (count of them
// at operands). False, with the reason as GNU tools word it ("invalid
// image number 'abc'", "missing container", "extra operand 'b.d88'"), if
// something is wrong.
bool CheckImageAndContainer(const char* image, int count, char** operands, char* reason,
                            int size);

// Says on standard error that the command line is wrong: usageLine
// ("Usage: ...\n"), "PROGRAM: REASON", then "Try 'PROGRAM --help' for
// more information.", in one write.
void PrintUsageError(const char* program, const char* usageLine, const char* reason);

// Writes "PROGRAM VERSION", the copyright and the licence on standard
// output, as GNU tools do; the exit status.
int PrintVersion(const char* program);

// Answers a command line that asks for no run: help on standard output
// (status 0; 1 if it cannot be written), the version (PrintVersion), or
// the usage error with reason (PrintUsageError; status 1). -1 for kRun,
// which is the program's to do.
int AnswerCommandLine(Parsed parsed, const char* program, const char* help, const char* usageLine,
                      const char* reason);

// How many images a container holds, for messages: "no image",
// "1 image (0)", "3 images (0-2)", in the words of words (the process's
// language without it).
void DescribeImageCount(int count, char* text, int size);
void DescribeImageCount(int count, char* text, int size, const Translator& words);

#endif  // ZELVORIN_COMMON_COMMAND_LINE_H_
