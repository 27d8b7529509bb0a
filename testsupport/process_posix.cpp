/*
 * Runs a program by fork and execv, with its standard streams tied to files, pipes or a
 * pseudo-terminal. The parent prepares the descriptors, and the child puts them in place, applies
 * the options and starts the program. The parent then feeds standard input, drains the terminal,
 * calls whileRunning and waits, in that order, and reads the captured files only once the child
 * has ended.
 */
#include "testsupport/process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "testsupport/files.h"

namespace testsupport {

RunResult RunProgram(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options) {
  if (options.consoleOfItsOwn) std::abort();  // Windows's: the tests skip first
  ScratchDir capture;
  bool captureOut = options.stdoutPath.empty() && !options.stdoutToClosedPipe;
  std::string outPath = options.stdoutPath.empty() ? capture / "stdout" : options.stdoutPath;
  std::string errPath = capture / "stderr";
  int inPipe[2] = {-1, -1};
  if (options.stdinFromPipe && pipe(inPipe) != 0) std::abort();
  int terminal = -1, terminalSide = -1;
  if (options.stderrToTerminal) {
    struct termios settings = {};
    if (openpty(&terminal, &terminalSide, nullptr, nullptr, nullptr) != 0 ||
        tcgetattr(terminalSide, &settings) != 0)
      std::abort();
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // the bytes as written
    if (tcsetattr(terminalSide, TCSANOW, &settings) != 0) std::abort();
  }
  // Empties the test's own stdio buffers so that the child gets no copy of unwritten text.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in =
        options.stdinFromPipe
            ? inPipe[0]
            : open(options.stdinPath.empty() ? "/dev/null" : options.stdinPath.c_str(), O_RDONLY);
    int out = -1;
    if (options.stdoutToClosedPipe) {
      int outPipe[2];
      if (pipe(outPipe) == 0) {
        // With the only read end closed before the program starts, its writes to standard output
        // find no reader.
        close(outPipe[0]);
        out = outPipe[1];
      }
    } else {
      out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // dup shares one file offset between both streams, so neither overwrites the other's text.
    int err = options.stderrToTerminal ? terminalSide
              : options.stderrToStdout ? dup(out)
                                       : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal >= 0) close(terminal);
    // The paths above were opened before this chdir, so relative ones start from the test's
    // directory, whereas a relative program path is looked up from dir.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    // While the child held a write end itself, its standard input would never reach end of file.
    if (options.stdinFromPipe) close(inPipe[1]);
    if (options.fileSizeLimit >= 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                             static_cast<rlim_t>(options.fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // English whatever the test runs under, unless the case says otherwise.
    for (const char* name : kLanguageVariables) setenv(name, "", 1);
    // Set after the language variables, so a case can override them.
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    // The group goes first, since after setuid the process may no longer change it. The capture
    // files are already open by now, so the unprivileged user needs no access to them.
    if (options.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(127);
    // The child starts with the signal dispositions a shell gives it, not
    // the test runner's.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
      signal(signalNumber, SIG_DFL);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and buffers copied from the test.
    _exit(127);
  }
  if (options.stdinFromPipe) {
    // Without this the parent would count as a reader, and writing to a child that has gone could
    // block instead of failing.
    close(inPipe[0]);
    // The child may stop reading early; a write to its gone pipe then fails.
    signal(SIGPIPE, SIG_IGN);
    const char* data = options.stdinData.data();
    size_t left = options.stdinData.size();
    while (left > 0) {
      ssize_t written = write(inPipe[1], data, left);
      if (written <= 0) break;
      data += written;
      left -= static_cast<size_t>(written);
    }
    close(inPipe[1]);
  }
  std::string terminalBytes;
  if (terminal >= 0) {
    // Read until the child's side is closed (EIO), so that the terminal
    // never fills and holds the child up.
    close(terminalSide);
    char chunk[4096];
    for (ssize_t got; (got = read(terminal, chunk, sizeof chunk)) > 0;)
      terminalBytes.append(chunk, got);
    close(terminal);
  }
  // Until waitpid collects the child its ID cannot be reused, so a signal sent here cannot hit
  // another process.
  if (pid > 0 && options.whileRunning) options.whileRunning(pid);
  RunResult result;
  int status = 0;
  // If fork failed, or a signal ended the child, exitStatus keeps its initial -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  if (captureOut) result.out = Text(ReadFile(outPath));
  // With stderrToStdout alone, errPath was never created, so the read gives an empty text.
  result.err = terminal >= 0 ? terminalBytes : Text(ReadFile(errPath));
  return result;
}

}  // namespace testsupport
