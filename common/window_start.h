// A program started in a console window of its own, as Windows Explorer
// starts one for a double-click or for files dropped on it: the window
// closes the moment the program ends, so the program waits for Enter
// first ("Press Enter to close this window."); with nothing to work on it
// shows its help; and zelvorin writes a dropped container's files into a
// new folder beside the container, never into the directory Explorer
// started it in. Started any other way, or with ZELVORIN_NO_PAUSE set in
// the environment, a program runs exactly as its command line says.
#ifndef ZELVORIN_COMMON_WINDOW_START_H_
#define ZELVORIN_COMMON_WINDOW_START_H_

#include <cstdio>

#include "platform/platform.h"

// How a program is to run.
struct WindowStart {
  bool wait = false;                     // wait for Enter before the window closes
  int argc = 0;                          // the arguments to run with: the given
  char** argv = nullptr;                 // ones, or arguments
  char folder[platform::kMaxPath] = "";  // the folder beside the container
  char* arguments[6] = {};               // what the start puts in their place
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
// of its own, no arguments become "--help"; for a program that extracts
// (extractBeside), a lone container (IsSinglePath) becomes
// "-d FOLDER -- CONTAINER" with FolderBeside's folder, or an empty FOLDER,
// which the program refuses, if that does not fit.
void PlanWindowStart(bool ownWindow, const char* noPause, int argc, char** argv, bool extractBeside,
                     WindowStart* start);

// Says "Press Enter to close this window." on standard error, after what
// standard output holds, and reads in up to its first line feed or its end.
void WaitForEnter(std::FILE* in);

// For main, right after platform::TakeArguments: plans the start from the
// system and the environment, replaces the arguments as planned and, if
// the program is to wait, has it say so and wait for a line on standard
// input (or its end) as it exits.
void PrepareWindowStart(int* argc, char*** argv, bool extractBeside);

#endif  // ZELVORIN_COMMON_WINDOW_START_H_
