// The POSIX platform layer's system calls as the web build (Emscripten, its
// in-memory file system, in a browser or under Node) gives them
// (posix_system.h); Linux has platform_posix_only.cpp instead.
#include <cerrno>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/posix_system.h"

namespace platform {

// An empty stream: Emscripten's own standard input would ask the browser's
// prompt() for the bytes.
std::FILE* OpenStandardInput() { return std::fopen("/dev/null", "rb"); }

bool IsStandardInput(const char*) { return false; }

// LANG is what Emscripten makes up (the browser's language, or "C", with
// ".UTF-8"); the page says what it wants through the other variables.
const LocaleFacts& ProcessLocale() {
  static const LocaleFacts facts = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                    "C.UTF-8", std::getenv("LANGUAGE"), nullptr};
  return facts;
}

// A page or Node takes the bytes as they are.
bool StandardErrorShowsUtf8() { return false; }
bool StandardOutputShowsUtf8() { return false; }

void CatchInterrupts(void (*)(int)) {}

ssize_t CopyByFileSystem(int, off_t*, int, off_t*, size_t) {
  errno = ENOSYS;
  return -1;
}

// Emscripten's lseek has no SEEK_DATA: all of it is data.
bool NextDataExtent(int, off_t at, off_t end, off_t* data, off_t* hole) {
  *data = at;
  *hole = end;
  return true;
}

// The in-memory file system has no storage to flush to.
int FlushDescriptor(int) { return 0; }

// Emscripten's fcntl has no open-file-description locks (and its F_DUPFD
// opens the path again, which a file made with O_EXCL refuses).
int HoldDescription(int) {
  errno = ENOLCK;
  return -1;
}

int LeftoverIsHeld(FileHandle) { return -1; }

}  // namespace platform
