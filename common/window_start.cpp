#include "common/window_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_line.h"
#include "common/translation.h"

namespace {

char kHelpOption[] = "--help";
char kDirectoryOption[] = "-d";
char kEndOfOptions[] = "--";

void WaitForEnterOnExit() { WaitForEnter(stdin); }

}  // namespace

void WaitForEnter(std::FILE* in) {
  std::fflush(stdout);
  platform::PrintError("%s", Tr("Press Enter to close this window."));
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

bool FolderBeside(const char* container, char* folder, int size) {
  const char* name = container;
  for (const char* p = container; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  const char* dot = std::strrchr(name, '.');
  int length = static_cast<int>(std::strlen(container));
  const char* suffix = "";
  if (dot != nullptr && dot > name) {
    length = static_cast<int>(dot - container);
  } else {
    suffix = "_files";
  }
  int written = std::snprintf(folder, size, "%.*s%s", length, container, suffix);
  return written >= 0 && written < size;
}

void PlanWindowStart(bool ownWindow, const char* noPause, int argc, char** argv, bool extractBeside,
                     WindowStart* start) {
  start->wait = ownWindow && noPause == nullptr;
  start->argc = argc;
  start->argv = argv;
  if (!start->wait || argc < 1) return;
  char** arguments = start->arguments;
  arguments[0] = argv[0];
  if (argc == 1) {
    arguments[1] = kHelpOption;
    arguments[2] = nullptr;
    start->argc = 2;
  } else if (extractBeside && IsSinglePath(argc, argv)) {
    if (!FolderBeside(argv[1], start->folder, sizeof start->folder)) start->folder[0] = '\0';
    arguments[1] = kDirectoryOption;
    arguments[2] = start->folder;
    arguments[3] = kEndOfOptions;
    arguments[4] = argv[1];
    arguments[5] = nullptr;
    start->argc = 5;
  } else {
    return;
  }
  start->argv = arguments;
}

void PrepareWindowStart(int* argc, char*** argv, bool extractBeside) {
  static WindowStart start;
  PlanWindowStart(platform::HasWindowOfItsOwn(), std::getenv("ZELVORIN_NO_PAUSE"), *argc, *argv,
                  extractBeside, &start);
  *argc = start.argc;
  *argv = start.argv;
  if (start.wait) std::atexit(WaitForEnterOnExit);
}
