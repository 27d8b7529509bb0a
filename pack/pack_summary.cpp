#include "pack/pack_summary.h"

#include <cstdio>

#include "common/standard_output.h"
#include "common/translation.h"

void PrintPackSummary(const char* program, int changedFiles, int sectorsWritten,
                      const char* output) {
  // TRANSLATORS: the pieces of "zelvorin-pack: 2 files changed, 3 sectors
  // written to out.d88".
  char files[64], sectors[64];
  std::snprintf(files, sizeof files,
                TrPlural("%d file changed", "%d files changed",
                         static_cast<unsigned long>(changedFiles)),
                changedFiles);
  std::snprintf(sectors, sizeof sectors,
                TrPlural("%d sector", "%d sectors", static_cast<unsigned long>(sectorsWritten)),
                sectorsWritten);
  if (output == nullptr) {
    PrintTo(stdout, Tr("%s: %s, %s would be written (dry run: nothing written)\n"), program, files,
            sectors);
  } else {
    // TRANSLATORS: the last %s is the container written.
    PrintTo(stdout, Tr("%s: %s, %s written to %s\n"), program, files, sectors, output);
  }
}
