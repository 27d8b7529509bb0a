// What the POSIX platform layer (platform_posix.cpp) needs of the system
// that Linux and the web build (Emscripten) give differently: one
// implementation in platform_posix_only.cpp, the other in platform_web.cpp;
// the build compiles platform_posix.cpp with one of them. The public calls
// OpenStandardInput, IsStandardInput, LeftoverIsHeld, ProcessLocale,
// StandardErrorShowsUtf8 and StandardOutputShowsUtf8 are there too.
#ifndef ZELVORIN_PLATFORM_POSIX_SYSTEM_H_
#define ZELVORIN_PLATFORM_POSIX_SYSTEM_H_

#include <signal.h>
#include <sys/types.h>

namespace platform {

// The interrupts that remove pending files.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Has handler run on each of kInterrupts (the web build has none).
void CatchInterrupts(void (*handler)(int));

// Copies up to length bytes of in at *inOffset to out at *outOffset by the
// file system, moving both offsets: the count (0 at in's end), -1 with
// errno set; EXDEV, ENOSYS, EINVAL or EOPNOTSUPP: it cannot here, a plain
// copy does the same.
ssize_t CopyByFileSystem(int in, off_t* inOffset, int out, off_t* outOffset, size_t length);

// The first data extent of fd at or after at, [*data, *hole), *hole at most
// end; false if only a hole is left. Where the system cannot find extents
// (no SEEK_DATA), all of [at, end) is data.
bool NextDataExtent(int fd, off_t at, off_t end, off_t* data, off_t* hole);

// Flushes what was written to fd (a file or a directory) to stable
// storage: fsync; the web build's in-memory files have none (0).
int FlushDescriptor(int fd);

// A duplicate of fd that holds an open-file-description write lock on the
// whole file, lasting past fd's close; -1 with errno set: EBUSY if another
// description holds a lock on it, ENOLCK if the system or its file system
// has no such locks.
int HoldDescription(int fd);

}  // namespace platform

#endif  // ZELVORIN_PLATFORM_POSIX_SYSTEM_H_
