#include "tool/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "tool/write_all.h"

namespace {

// The temporary file of the write in progress, for the signal handler.
// The name is complete before the flag is set and the flag is cleared
// before the name changes, so the handler never sees half a name.
volatile sig_atomic_t pendingSet = 0;
int pendingDirectory = AT_FDCWD;
char pendingName[96];

extern "C" void RemovePendingAndRaise(int signalNumber) {
  if (pendingSet) unlinkat(pendingDirectory, pendingName, 0);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void RemoveTemporaryFileOnSignals() {
  struct sigaction action = {};
  action.sa_handler = RemovePendingAndRaise;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signalNumber, &action, nullptr);
  }
}

void Output::PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  int printed = std::vfprintf(lines_, format, args);
  va_end(args);
  if (printed < 0 && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = errno;
  }
}

void Output::WriteFile(const char* name, const unsigned char* data, int length) {
  if (!Replace(name, data, length)) {
    filesFailed_ = true;
    ReportFailure(prefix_, name, errno);
  }
}

bool Output::Replace(const char* name, const unsigned char* data, int length) {
  // A name of the process's own, so that two runs into one directory do
  // not meet; a leftover of the same name is passed by.
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    pendingSet = 0;
    std::snprintf(pendingName, sizeof pendingName, ".%s.zelvorin-%ld-%d", name, pid_,
                  attempt);
    pendingDirectory = directory_;
    pendingSet = 1;
    fd = openat(directory_, pendingName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    pendingSet = 0;
    return false;
  }
  bool written = WriteAll(fd, data, static_cast<size_t>(length));
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && renameat(directory_, pendingName, directory_, name) == 0) {
    pendingSet = 0;
    return true;
  }
  if (written) error = errno;
  unlinkat(directory_, pendingName, 0);
  pendingSet = 0;
  errno = error;
  return false;
}

bool Output::Finish() {
  errno = 0;
  if (std::fflush(lines_) != 0 && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = errno;
  }
  if (std::ferror(lines_) && !linesFailed_) {
    linesFailed_ = true;
    linesError_ = EIO;
  }
  if (linesFailed_) ReportFailure("", "standard output", linesError_);
  return !linesFailed_ && !filesFailed_;
}

void Output::ReportFailure(const char* prefix, const char* name, int error) {
  std::fprintf(stderr, "zelvorin: cannot write %s%s: %s\n", prefix, name,
               std::strerror(error != 0 ? error : EIO));
}
