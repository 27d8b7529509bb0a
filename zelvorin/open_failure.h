// The line zelvorin prints first when it cannot open its container,
// "ファイルをオープンできません." ("Cannot open the file."), and the one place
// that knows its encodings.
#ifndef ZELVORIN_ZELVORIN_OPEN_FAILURE_H_
#define ZELVORIN_ZELVORIN_OPEN_FAILURE_H_

// The line in Shift_JIS, as the tool has always printed it and as scripts
// match it in a file or a pipe; in UTF-8 where standard error is a screen
// that shows UTF-8 (platform::StandardErrorShowsUtf8), so that a person
// can read it.
void PrintOpenFailureLine();

#endif  // ZELVORIN_ZELVORIN_OPEN_FAILURE_H_
