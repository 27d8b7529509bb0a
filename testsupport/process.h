// Runs a program as a child process in a scratch directory and captures
// what it did, for tests of the tool as its users run it.
#ifndef ZELVORIN_TESTSUPPORT_PROCESS_H_
#define ZELVORIN_TESTSUPPORT_PROCESS_H_

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/scratch_dir.h"

namespace testsupport {

struct RunResult {
  int exitStatus = -1;  // -1: killed by a signal
  int signal = 0;       // the signal that ended it, if one did
  std::string out;      // standard output
  std::string err;      // standard error
  // With consoleOfItsOwn: the child still ran, waiting, once its console
  // showed "Press Enter to close this window.", and Enter was typed; the
  // console's width (err is as OnScreen, files.h, shows a text at it).
  bool waitedForEnter = false;
  int consoleColumns = 0;
};

// The variables that choose the language of messages: the child runs with
// each of them empty (English) unless RunOptions::environment sets it.
constexpr const char* kLanguageVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// How the child's surroundings differ from the plain run.
struct RunOptions {
  std::string stdoutPath;      // standard output goes there, not captured
  std::string stdinPath;       // standard input from this file ("": /dev/null)
  bool stdinFromPipe = false;  // stdinData through a pipe instead
  std::string stdinData;
  bool stdoutToClosedPipe = false;  // a pipe whose reader has gone
  bool stderrToStdout = false;      // both streams into one file: err is empty
  // Standard error a terminal (POSIX: a pseudo-terminal that adds no CR to
  // a line feed), its bytes in err; standard input and output as above.
  bool stderrToTerminal = false;
  // A console of its own, as Windows Explorer starts a program in (Windows
  // only; the test process must have none): standard input and error are
  // that console, standard output as above. err is what the console
  // shows, its rows as lines (see OnScreen); once it shows "Press Enter to
  // close this window." (or its Japanese) Enter is typed. The console is watched only once
  // the program has judged its start (a watcher seen earlier would make
  // the console no longer its own alone): once it has written to standard
  // output or made watchAfter, a path (or after 20 seconds).
  bool consoleOfItsOwn = false;
  std::string watchAfter;
  long fileSizeLimit = -1;          // RLIMIT_FSIZE in bytes; SIGXFSZ as the program sets it
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  int umask = -1;            // the child's umask; -1: the test's
  bool unprivileged = false;  // run as nobody (65534) when the test runs as root
  // Called with the child's process ID while it runs (POSIX), to signal it.
  std::function<void(long pid)> whileRunning;
};

// Runs the program at path with args in directory dir, with no standard
// input. Standard output goes to stdoutPath when it is given.
RunResult RunProgram(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options);
inline RunResult RunProgram(const std::string& dir, const std::string& program,
                            const std::vector<std::string>& args,
                            const std::string& stdoutPath = "") {
  RunOptions options;
  options.stdoutPath = stdoutPath;
  return RunProgram(dir, program, args, options);
}

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_PROCESS_H_
