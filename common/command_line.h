// What the command lines of zelvorin and zelvorin-info share.
#ifndef ZELVORIN_COMMON_COMMAND_LINE_H_
#define ZELVORIN_COMMON_COMMAND_LINE_H_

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

// How many images a container holds, for messages: "no image",
// "1 image (0)", "3 images (0-2)".
void DescribeImageCount(int count, char* text, int size);

#endif  // ZELVORIN_COMMON_COMMAND_LINE_H_
