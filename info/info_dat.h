// zelvorin-info --dat: a Logiqx XML datafile of containers on standard
// output, and nothing else there; messages on standard error.
#ifndef ZELVORIN_INFO_INFO_DAT_H_
#define ZELVORIN_INFO_INFO_DAT_H_

// The most containers one datafile takes: the search for game names that
// two containers share sorts a fixed array of their places.
constexpr int kMaxDatContainers = 1 << 18;

// Writes the datafile of the containers at paths (count of them; "-" is
// standard input), each read once, from its start to its end, for its
// size, CRC32, MD5 and SHA-1: any file, whatever it holds. Every name is checked before anything is
// written: a name refused (see datafile.h), two containers with one game name or more than
// kMaxDatContainers of them are each said, nothing is written, and the status is 1. A container
// that cannot be opened or read is said, has no game, and makes the status 1 once the datafile is
// complete; else the status is 0. The caller flushes standard output.
int WriteDatafile(char** paths, int count, const char* version);

#endif  // ZELVORIN_INFO_INFO_DAT_H_
