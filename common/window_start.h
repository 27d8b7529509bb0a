// A program started in a console window of its own, as Windows Explorer
// starts one for a double-click or for files dropped on it: the window
// closes the moment the program ends, so the program waits for Enter
// first ("Press Enter to close this window."). With nothing to work on,
// zelvorin says in a line how it is used (kGreeting) and the others show
// their help; the containers dropped on zelvorin, one or many, are each
// extracted into a new folder beside it (ExtractDrops), never into the
// directory Explorer started it in. Started any other way, or with
// ZELVORIN_NO_PAUSE set in the environment, a program runs exactly as its
// command line says, and zelvorin takes one container.
#ifndef ZELVORIN_COMMON_WINDOW_START_H_
#define ZELVORIN_COMMON_WINDOW_START_H_

#include <cstdint>
#include <cstdio>

#include "common/container_form.h"
#include "common/translation.h"
#include "platform/platform.h"

// What zelvorin says, on standard output, to a double-click: in English,
// for Tr.
extern const char* const kGreeting;

// What a start is to do.
enum class StartKind {
  kAsGiven,   // run with argc and argv
  kGreeting,  // say kGreeting
  kDrop,      // extract the containers argv[1] ... argv[argc - 1] (ExtractDrops)
};

// How a program is to run.
struct WindowStart {
  bool wait = false;  // wait for Enter before the window closes
  StartKind kind = StartKind::kAsGiven;
  int argc = 0;             // the arguments to run with: the given
  char** argv = nullptr;    // ones, or arguments
  char* arguments[3] = {};  // what the start puts in their place
};

// The folder for container's files: beside it, named after it without its
// extension ("C:\disks\disk.d88" -> "C:\disks\disk"), or after it with
// "_files" added when it has none ("disk" -> "disk_files"); '\' and '/'
// both end a directory, and so does a drive's ':'. False if it does not
// fit size.
bool FolderBeside(const char* container, char* folder, int size);

// Decides the start from the facts: ownWindow as platform::HasWindowOfItsOwn
// tells it, noPause the value of ZELVORIN_NO_PAUSE (nullptr: not set; set
// to anything, even empty, it keeps the command line as given). In a window
// of its own, no arguments become "--help", or kGreeting for the program
// that extracts (extractBeside); for that program, arguments that are all
// containers (each one as IsSinglePath judges a lone one) are a drop.
void PlanWindowStart(bool ownWindow, const char* noPause, int argc, char** argv, bool extractBeside,
                     WindowStart* start);

// Says "Press Enter to close this window." on standard error, in words'
// language, after what standard output holds, and reads in up to its first
// line feed or its end.
void WaitForEnter(std::FILE* in, const Translator& words = ProcessTranslator());

// For main, right after platform::TakeArguments: plans the start from the
// system and the environment, replaces the arguments as planned and, if
// the program is to wait, has it say so and wait for a line on standard
// input (or its end) as it exits. The start, for zelvorin to act on.
const WindowStart& PrepareWindowStart(int* argc, char*** argv, bool extractBeside);

// The form a dropped container is read in, since a drop can give no
// option: raw for a file of a raw 2D image's size (327,680 bytes) whose
// name ends in ".2d" (in any case), else D88.
ContainerForm DropForm(const char* container, int64_t size);

// What became of one dropped container.
enum class DropOutcome {
  kExtracted,        // every file written
  kNotWritten,       // some files could not be written (each failure said)
  kNotDone,          // not opened, read, or its folder made (said): nothing written
  kNoDisk,           // no image, or none of the sectors zelvorin reads: nothing written
  kNoDiskOfRawSize,  // so, and it has a raw 2D image's size but no ".2d" name
};

struct DropResult {
  DropOutcome outcome;
  int files;  // how many files the run has (written, for kExtracted)
};

// How the program extracts one dropped container.
struct DropExtraction {
  // Extracts container into folder (made with its parents), printing no
  // line per file, and saying only why it could not be read or written.
  DropResult (*extract)(const char* container, const char* folder, void* context);
  // Says the warnings of the extraction just made (nullptr: none).
  void (*warn)(void* context);
  void* context;
};

// Extracts each of the count containers, one after the other, into its
// own folder (FolderBeside), and says in a line what became of it: "NAME:
// N files written into FOLDER" (NAME: the container's name without its
// directory), or why it was refused ("zelvorin: PATH holds none of the
// sectors zelvorin reads: ..."). The lines go to standard error with the
// run's messages, as platform::WriteStandardError writes them, so that a
// console window shows every name right whatever its code page. Where a folder of this drop holds
// another container's files already (game.d88 and game.2d), the next one
// gets " (2)" added to its name, or " (3)", ..., and its line says whose
// the first folder is. Only a container whose files were written, or some
// of them, takes its folder. The lines are whole sentences in words'
// language. 0 if every container was extracted, else 1.
int ExtractDrops(int count, char** containers, const DropExtraction& extraction,
                 const Translator& words = ProcessTranslator());

#endif  // ZELVORIN_COMMON_WINDOW_START_H_
