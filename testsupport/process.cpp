/*
 * Runs a program in a child process with its streams redirected to files, and manages the scratch
 * directories tests work in. Run keeps the captured streams in a ScratchDir of its own, reads them
 * back once the child has ended, and the destructor removes them.
 */
#include "testsupport/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void RemoveTree(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir != nullptr) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat info;
      // With lstat a symbolic link to a directory is unlinked, not followed out of the tree. The
      // chmod lets a directory left without permissions be listed and emptied.
      if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        chmod(child.c_str(), 0700);
        RemoveTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zelvorin-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = name.data();
}

ScratchDir::~ScratchDir() {
  // RemoveTree restores permissions on subdirectories only, so the top one is done here.
  chmod(path_.c_str(), 0700);
  RemoveTree(path_);
}

std::map<std::string, std::string> ScratchDir::Files(const std::vector<std::string>& except) const {
  std::map<std::string, std::string> files;
  DIR* dir = opendir(path_.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (std::find(except.begin(), except.end(), name) != except.end()) continue;
    struct stat info;
    std::string path = *this / name;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files[name] = Slurp(path);
  }
  closedir(dir);
  return files;
}

RunResult Run(const std::string& dir, const std::string& program,
              const std::vector<std::string>& args, const std::string& stdoutPath) {
  ScratchDir capture;
  std::string outPath = stdoutPath.empty() ? capture / "stdout" : stdoutPath;
  std::string errPath = capture / "stderr";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative stdoutPath counts from the caller's directory, while a
    // relative program path counts from dir.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      // _exit skips the destructors and exit handlers copied from the parent, so the child does
      // not delete the capture directory.
      _exit(127);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  // If fork fails or a signal kills the child, exitStatus keeps its initial -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.exitStatus = WEXITSTATUS(status);
  if (stdoutPath.empty()) result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  return result;
}

}  // namespace testsupport
