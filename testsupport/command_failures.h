// A table of command lines on which a program must fail, for its tests.
#ifndef ZELVORIN_TESTSUPPORT_COMMAND_FAILURES_H_
#define ZELVORIN_TESTSUPPORT_COMMAND_FAILURES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/process.h"

namespace testsupport {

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
