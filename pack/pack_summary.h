// The last line of a pack, or of a patch applied, on standard output.
#ifndef ZELVORIN_PACK_PACK_SUMMARY_H_
#define ZELVORIN_PACK_PACK_SUMMARY_H_

// "PROGRAM: 2 files changed, 3 sectors written to OUT", or, for a dry run
// (output nullptr), "PROGRAM: 2 files changed, 3 sectors would be written
// (dry run: nothing written)", in the messages' language.
void PrintPackSummary(const char* program, int changedFiles, int sectorsWritten,
                      const char* output);

#endif  // ZELVORIN_PACK_PACK_SUMMARY_H_
