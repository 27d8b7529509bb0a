// The warnings zelvorin prints after a run, each one line beginning
// "zelvorin: warning:": they never change standard output, the files or
// the exit status, and -q silences them.
#ifndef ZELVORIN_ZELVORIN_RUN_WARNINGS_H_
#define ZELVORIN_ZELVORIN_RUN_WARNINGS_H_

#include "platform/platform.h"
#include "common/container_form.h"
#include "common/extraction.h"

// What a run found that its files do not show.
struct RunFindings {
  const char* path;       // the container as given ("-": standard input)
  int index;              // the image read
  int imageCount;         // images in the container
  bool selected;          // the image could be selected
  SectorCount sectors;    // the run's own reads: load, fixed extracts, short records
  int records;            // data records of this run
  const platform::Directory* directory;  // where the files go; nullptr: none there yet
  const char* directoryName;             // as given with -d; nullptr: the current one
  ContainerForm form = ContainerForm::kD88;  // as -f chose it, for the hint
  // DescribeNoDisk's words where the image holds none of the run's
  // sectors; nullptr where it holds some.
  const char* noDisk = nullptr;
};

// Prints the warnings: an image that is not there, or a file that holds
// none of the sectors the run reads (every file zero-filled), sectors that were not read (the files hold stale or zero bytes there)
// or recorded with a read error, with the zelvorin-info command that tells
// which (in the form the run read), quoted for the shell, and
// record files in the directory numbered at or past this run's count
// (left from another disk; nothing is deleted), or that the directory
// cannot be listed for them.
void PrintRunWarnings(const RunFindings& findings);

#endif  // ZELVORIN_ZELVORIN_RUN_WARNINGS_H_
