#include "zelvorin/run_warnings.h"

#include <cerrno>
#include <cstdio>

#include "common/container_input.h"
#include "common/record_names.h"
#include "platform/platform.h"

namespace {

// The record files of a directory at or past a run's count.
struct Surplus {
  int from;  // this run's count
  int files = 0;
  int lowest = 0, highest = 0;
};

void NoteRecordName(const char* name, void* context) {
  Surplus* surplus = static_cast<Surplus*>(context);
  int number;
  if (!ParseRecordName(name, &number) || number < surplus->from) return;
  if (surplus->files == 0 || number < surplus->lowest) surplus->lowest = number;
  if (surplus->files == 0 || number > surplus->highest) surplus->highest = number;
  ++surplus->files;
}

}  // namespace

void PrintRunWarnings(const RunFindings& findings) {
  if (!findings.selected) {
    if (findings.imageCount == 0) {
      platform::PrintError(
          "zelvorin: warning: %s holds no disk image (no complete header): every file is "
          "zero-filled\n",
          ShownInputName(findings.path));
    } else {
      platform::PrintError(
          "zelvorin: warning: image %d of %s cannot be selected: every file is zero-filled\n",
          findings.index, ShownInputName(findings.path));
    }
  } else {
    const SectorCount& sectors = findings.sectors;
    int notRead = sectors.asked - sectors.read;
    char what[160];
    if (notRead > 0 && sectors.readErrors > 0) {
      std::snprintf(what, sizeof what,
                    "%d of %d sectors not read (missing or short), %d recorded with a read "
                    "error: the files hold stale or suspect bytes there",
                    notRead, sectors.asked, sectors.readErrors);
    } else if (notRead > 0) {
      std::snprintf(what, sizeof what,
                    "%d of %d sectors not read (missing or short): the files hold stale bytes "
                    "there",
                    notRead, sectors.asked);
    } else if (sectors.readErrors > 0) {
      std::snprintf(what, sizeof what,
                    "%d of %d sectors recorded with a read error: the files hold suspect bytes "
                    "there",
                    sectors.readErrors, sectors.asked);
    }
    if (notRead > 0 || sectors.readErrors > 0)
      platform::PrintError("zelvorin: warning: %s; 'zelvorin-info %s' tells which\n", what,
                           findings.path);
  }

  if (findings.directory == nullptr) return;
  const char* where =
      findings.directoryName != nullptr ? findings.directoryName : "the current directory";
  Surplus surplus;
  surplus.from = findings.records;
  // A directory that cannot be listed may hold another disk's records: the
  // warning cannot be given, so the user is told that it could not.
  if (!platform::ListNames(*findings.directory, NoteRecordName, &surplus)) {
    platform::PrintError("zelvorin: warning: cannot list %s: %s\n", where,
                         platform::ErrorText(errno));
    return;
  }
  if (surplus.files == 0) return;
  char lowest[16], highest[16], range[40];
  FormatRecordName(surplus.lowest, lowest, sizeof lowest);
  FormatRecordName(surplus.highest, highest, sizeof highest);
  if (surplus.lowest == surplus.highest) {
    std::snprintf(range, sizeof range, "%s", lowest);
  } else {
    std::snprintf(range, sizeof range, "%s-%s", lowest, highest);
  }
  platform::PrintError(
      "zelvorin: warning: %s holds %s (%d file%s) beyond this run's %d record%s: not of this "
      "disk; nothing was deleted\n",
      where, range, surplus.files, surplus.files == 1 ? "" : "s", findings.records,
      findings.records == 1 ? "" : "s");
}
