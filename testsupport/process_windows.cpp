// RunProgram on Windows: CreateProcessW with inherited standard handles.
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "testsupport/files.h"
#include "testsupport/process.h"
#include "testsupport/wide.h"

namespace testsupport {

namespace {

// One argument as CommandLineToArgvW and the C runtime split it again.
void AppendQuoted(const std::string& arg, std::string* line) {
  if (!line->empty()) *line += ' ';
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    *line += arg;
    return;
  }
  *line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    line->append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    *line += c;
  }
  line->append(2 * backslashes, '\\');
  *line += '"';
}

HANDLE OpenInherited(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A pipe whose end for the child is inherited and whose other end is not.
void MakePipe(HANDLE* read, HANDLE* write, bool childReads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(read, write, &inherit, 0)) std::abort();
  SetHandleInformation(childReads ? *write : *read, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

RunResult RunProgram(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options) {
  // Limits, /dev/full, terminals and the like have no counterpart here
  // (a console cannot be had under Wine without a display): the tests
  // that need them skip on Windows before they get here.
  if (options.fileSizeLimit >= 0 || options.stderrToTerminal) std::abort();
  ScratchDir capture;
  bool captureOut = options.stdoutPath.empty() && !options.stdoutToClosedPipe;
  std::string outPath = options.stdoutPath.empty() ? capture / "stdout" : options.stdoutPath;
  std::string errPath = capture / "stderr";

  HANDLE in = INVALID_HANDLE_VALUE, inWriter = INVALID_HANDLE_VALUE;
  if (options.stdinFromPipe) {
    MakePipe(&in, &inWriter, true);
  } else {
    in = OpenInherited(options.stdinPath.empty() ? "NUL" : options.stdinPath, GENERIC_READ,
                       OPEN_EXISTING);
  }
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.stdoutToClosedPipe) {
    HANDLE reader;
    MakePipe(&reader, &out, false);
    CloseHandle(reader);
  } else {
    out = OpenInherited(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  HANDLE err = INVALID_HANDLE_VALUE;
  if (options.stderrToStdout) {
    DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  } else {
    err = OpenInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE)
    std::abort();

  std::string line;
  AppendQuoted(program, &line);
  for (const std::string& arg : args) AppendQuoted(arg, &line);
  std::wstring wideLine = Widen(line);

  // The child inherits the environment; what the case sets is set here for
  // the time of the start and put back after.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  // English whatever the test runs under, unless the case says otherwise.
  std::vector<std::pair<std::string, std::string>> environment;
  for (const char* name : kLanguageVariables) environment.push_back({name, ""});
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  for (const auto& [name, value] : environment) {
    std::wstring wideName = Widen(name);
    wchar_t old[32768];
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), old, 32768);
    saved.push_back({wideName, length > 0 && length < 32768 ? std::wstring(old) : L"\x01"});
    SetEnvironmentVariableW(wideName.c_str(), Widen(value).c_str());
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessW(Widen(program).c_str(), &wideLine[0], nullptr, nullptr, TRUE, 0,
                                nullptr, Widen(dir).c_str(), &startup, &process);
  for (const auto& [name, value] : saved)
    SetEnvironmentVariableW(name.c_str(), value == L"\x01" ? nullptr : value.c_str());
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);

  std::thread writer;
  if (options.stdinFromPipe && !started) CloseHandle(inWriter);
  if (options.stdinFromPipe && started) {
    // The child may stop reading early; a write to its gone pipe then fails.
    writer = std::thread([&] {
      const char* data = options.stdinData.data();
      size_t left = options.stdinData.size();
      while (left > 0) {
        DWORD written = 0;
        if (!::WriteFile(inWriter, data, static_cast<DWORD>(left), &written, nullptr)) break;
        data += written;
        left -= written;
      }
      CloseHandle(inWriter);
    });
  }
  RunResult result;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exitStatus = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (writer.joinable()) writer.join();
  if (captureOut) result.out = Text(ReadFile(outPath));
  result.err = Text(ReadFile(errPath));
  return result;
}

}  // namespace testsupport
