#include "zelvorin/run_warnings.h"

#include <cerrno>
#include <cstdio>

#include "common/container_input.h"
#include "common/record_names.h"
#include "common/shown_name.h"
#include "common/translation.h"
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

constexpr int kMaxCommand = 4 * platform::kMaxPath + 64;

// The zelvorin-info command that checks what the run read, as the user's
// shell takes it: "zelvorin-info 'my disk'\''s.d88'", with -f raw for a
// raw image, -i N for an image other than 0, and -- before a path that
// could be taken for an option.
void FormatCheckCommand(const RunFindings& findings, char* command, int size) {
  static char quoted[kMaxCommand];
  // A name with a control character is no command to paste: then only
  // the program.
  if (!platform::QuoteForShell(findings.path, quoted, sizeof quoted) ||
      std::strcmp(ShownName(quoted).text(), quoted) != 0) {
    std::snprintf(command, size, "zelvorin-info");
    return;
  }
  char image[32] = "";
  if (findings.index != 0) std::snprintf(image, sizeof image, " -i %d", findings.index);
  bool optionLike = findings.path[0] == '-' && findings.path[1] != '\0';
  int length = std::snprintf(command, size, "zelvorin-info%s%s%s %s", FormOption(findings.form),
                             image, optionLike ? " --" : "", quoted);
  // A command cut short would check another file: then only the program.
  if (length < 0 || length >= size) std::snprintf(command, size, "zelvorin-info");
}

}  // namespace

void PrintRunWarnings(const RunFindings& findings) {
  if (!findings.selected) {
    if (findings.imageCount == 0) {
      platform::PrintError(
          Tr("zelvorin: warning: %s holds no disk image (no complete header): every file is "
             "zero-filled\n"),
          ShownInput(findings.path).text());
    } else {
      platform::PrintError(
          Tr("zelvorin: warning: image %d of %s cannot be selected: every file is zero-filled\n"),
          findings.index, ShownInput(findings.path).text());
    }
  } else if (findings.noDisk != nullptr) {
    platform::PrintError(Tr("zelvorin: warning: %s; every file is zero-filled\n"), findings.noDisk);
  } else {
    const SectorCount& sectors = findings.sectors;
    int notRead = sectors.asked - sectors.read;
    // TRANSLATORS: "stale" bytes are those an earlier read left in the
    // buffer; each is followed by "; zelvorin-info ... tells which".
    char what[512];  // the longest translation is 330 bytes before its numbers
    if (notRead > 0 && sectors.readErrors > 0) {
      std::snprintf(what, sizeof what,
                    sectors.staleBytes
                        ? Tr("%d of %d sectors not read (missing or short), %d recorded with a "
                             "read error: the files hold stale or suspect bytes there")
                        : Tr("%d of %d sectors not read (missing or short), %d recorded with a "
                             "read error: the files hold zero or suspect bytes there"),
                    notRead, sectors.asked, sectors.readErrors);
    } else if (notRead > 0) {
      std::snprintf(what, sizeof what,
                    sectors.staleBytes
                        ? Tr("%d of %d sectors not read (missing or short): the files hold stale "
                             "bytes there")
                        : Tr("%d of %d sectors not read (missing or short): the files hold zero "
                             "bytes there"),
                    notRead, sectors.asked);
    } else if (sectors.readErrors > 0) {
      std::snprintf(what, sizeof what,
                    Tr("%d of %d sectors recorded with a read error: the files hold suspect "
                       "bytes there"),
                    sectors.readErrors, sectors.asked);
    }
    if (notRead > 0 || sectors.readErrors > 0) {
      char command[kMaxCommand];
      FormatCheckCommand(findings, command, sizeof command);
      // TRANSLATORS: the second %s is the command that checks the image.
      platform::PrintError(Tr("zelvorin: warning: %s; %s tells which\n"), what, command);
    }
  }

  if (findings.directory == nullptr) return;
  const char* where =
      findings.directoryName != nullptr ? findings.directoryName : Tr("the current directory");
  Surplus surplus;
  surplus.from = findings.records;
  // A directory that cannot be listed may hold another disk's records: the
  // warning cannot be given, so the user is told that it could not.
  if (!platform::ListNames(*findings.directory, NoteRecordName, &surplus)) {
    platform::PrintError(Tr("zelvorin: warning: cannot list %s: %s\n"), ShownName(where).text(),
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
  // TRANSLATORS: "(3 files)" and "this run's 12 records" in the warning
  // below, which says "DIR holds ZD012-ZD014 (3 files) beyond this run's
  // 12 records".
  char files[64], records[64];
  std::snprintf(files, sizeof files,
                TrPlural("%d file", "%d files", static_cast<unsigned long>(surplus.files)),
                surplus.files);
  std::snprintf(records, sizeof records,
                TrPlural("this run's %d record", "this run's %d records",
                         static_cast<unsigned long>(findings.records)),
                findings.records);
  platform::PrintError(
      Tr("zelvorin: warning: %s holds %s (%s) beyond %s: not of this disk; nothing was deleted\n"),
      ShownName(where).text(), range, files, records);
}
