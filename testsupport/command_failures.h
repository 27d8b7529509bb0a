// What the tests of the tools expect when a command fails: the line that
// zelvorin prints first when it cannot open its container, and a table of
// command lines on which a program must fail.
#ifndef ZELVORIN_TESTSUPPORT_COMMAND_FAILURES_H_
#define ZELVORIN_TESTSUPPORT_COMMAND_FAILURES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace testsupport {

// Shift_JIS bytes, exactly as zelvorin prints them.
inline constexpr char kOpenFailure[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x2E\x0A";

// What a program prints for a wrong command line: its usage line, the
// reason, and where to find more.
inline std::string UsageError(const std::string& program, const std::string& reason) {
  const std::string operands = program == "zelvorin"
                                   ? " [d88file]\n"
                                   : " [-f FORM] [-i N] [--hash] [--json] CONTAINER...\n       " + program +
                                         " --dat [-f FORM] CONTAINER...\n";
  return "Usage: " + program + operands + program + ": " + reason + "\nTry '" + program +
         " --help' for more information.\n";
}

// What --version prints, as GNU tools lay it out: the name and version,
// the copyright and the licence.
inline std::string VersionText(const std::string& program) {
  return program + " " + ZELVORIN_VERSION +
         "\n"
         "Copyright (C) 2026 the zelvorin developers\n"
         "License MIT: <https://spdx.org/licenses/MIT.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

struct CommandFailure {
  const char* what;
  std::vector<std::string> args;
  std::string err;  // exactly what standard error must hold
};

// Runs program in dir with each case's arguments and expects status 1,
// nothing on standard output and exactly the case's standard error.
inline void ExpectCommandFailures(const std::string& dir, const std::string& program,
                                  const std::vector<CommandFailure>& cases) {
  for (const CommandFailure& t : cases) {
    SCOPED_TRACE(t.what);
    RunResult run = RunProgram(dir, program, t.args);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(t.err, run.err);
  }
}

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_COMMAND_FAILURES_H_
