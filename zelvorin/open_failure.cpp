#include "zelvorin/open_failure.h"

#include "platform/platform.h"

namespace {

const char kShiftJis[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1.\n";

// The same characters, U+30D5 U+30A1 U+30A4 U+30EB U+3092 U+30AA U+30FC
// U+30D7 U+30F3 U+3067 U+304D U+307E U+305B U+3093, then ".\n".
const char kUtf8[] =
    "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x82\x92\xE3\x82\xAA"
    "\xE3\x83\xBC\xE3\x83\x97\xE3\x83\xB3\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE"
    "\xE3\x81\x9B\xE3\x82\x93.\n";

}  // namespace

void PrintOpenFailureLine() {
  platform::PrintError("%s", platform::StandardErrorShowsUtf8() ? kUtf8 : kShiftJis);
}
