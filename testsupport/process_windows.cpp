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

// What the console attached shows: its rows up to the cursor's, each
// without its trailing spaces, one a line; its width in columns.
std::string ConsoleText(int* columns) {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::wstring text;
  if (screen == INVALID_HANDLE_VALUE) return "";
  if (GetConsoleScreenBufferInfo(screen, &info)) {
    *columns = info.dwSize.X;
    std::wstring row(static_cast<size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD got = 0;
      if (!ReadConsoleOutputCharacterW(screen, &row[0], info.dwSize.X, {0, y}, &got)) break;
      std::wstring line = row.substr(0, got);
      line.erase(line.find_last_not_of(L' ') + 1);
      if (y > 0) text += L'\n';
      text += line;
    }
  }
  CloseHandle(screen);
  return Narrow(text);
}

// Types Enter on the console attached.
void TypeEnter() {
  HANDLE keys = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  INPUT_RECORD press[2] = {};
  for (int i = 0; i < 2; ++i) {
    press[i].EventType = KEY_EVENT;
    press[i].Event.KeyEvent.bKeyDown = i == 0;
    press[i].Event.KeyEvent.wRepeatCount = 1;
    press[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    press[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(keys, press, 2, &written);
  CloseHandle(keys);
}

// Whether the file at path holds anything.
bool HoldsBytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) &&
         (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
}

bool Exists(const std::string& path) {
  return !path.empty() && GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Watches the console of process until it shows the prompt, in English or
// Japanese (then types Enter) or the process ends; what it showed last, in err. After half a
// minute without either, the process is ended (status 255). Attached, the
// watcher is one more process of the console, which a program that has
// yet to judge its start would see: it waits until the program has written
// to standard output (outPath) or made watchAfter.
void WatchConsole(const PROCESS_INFORMATION& process, const std::string& outPath,
                  const std::string& watchAfter, RunResult* result) {
  // The prompt in English and in Japanese.
  const char* const kPrompts[] = {"Press Enter to close this window.",
                                  "Enter キーを押すと、このウィンドウを閉じます。"};
  for (int tries = 0; tries < 400 && !HoldsBytes(outPath) && !Exists(watchAfter); ++tries) {
    if (WaitForSingleObject(process.hProcess, 50) != WAIT_TIMEOUT) return;
  }
  for (int tries = 0; tries < 600; ++tries) {
    if (WaitForSingleObject(process.hProcess, 50) != WAIT_TIMEOUT) return;
    FreeConsole();  // Wine's process without one still is attached to something
    if (!AttachConsole(process.dwProcessId)) continue;
    std::string shown = ConsoleText(&result->consoleColumns);
    if (shown.find(kPrompts[0]) != std::string::npos ||
        shown.find(kPrompts[1]) != std::string::npos) {
      // Still there a moment later: it waits.
      result->waitedForEnter = WaitForSingleObject(process.hProcess, 200) == WAIT_TIMEOUT;
      result->err = ConsoleText(&result->consoleColumns);
      TypeEnter();
      FreeConsole();
      return;
    }
    result->err = shown;
    FreeConsole();
  }
  TerminateProcess(process.hProcess, 255);  // never a test that hangs
}

}  // namespace

RunResult RunProgram(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options) {
  // Limits, /dev/full, terminals and the like have no counterpart here
  // (a console cannot be had under Wine without a display): the tests
  // that need them skip on Windows before they get here.
  if (options.fileSizeLimit >= 0 || options.stderrToTerminal) std::abort();
  // Attached to a console of its own, the test could not watch the child's.
  DWORD consoleProcesses[1];
  if (options.consoleOfItsOwn && GetConsoleProcessList(consoleProcesses, 1) != 0) std::abort();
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
  if (options.consoleOfItsOwn) {
    // The console's own handles take the place of none.
    CloseHandle(in);
    in = nullptr;
  } else if (options.stderrToStdout) {
    DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &err, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  } else {
    err = OpenInherited(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE ||
      (err == INVALID_HANDLE_VALUE && !options.consoleOfItsOwn))
    std::abort();
  if (options.consoleOfItsOwn) err = nullptr;

  std::string line;
  AppendQuoted(program, &line);
  for (const std::string& arg : args) AppendQuoted(arg, &line);
  std::wstring wideLine = Widen(line);

  // The child inherits the environment; what the case sets is set here for
  // the time of the start and put back after.
  std::vector<std::pair<std::wstring, std::wstring>> saved;
  auto save = [&](const std::wstring& wideName) {
    wchar_t old[32768];
    DWORD length = GetEnvironmentVariableW(wideName.c_str(), old, 32768);
    saved.push_back({wideName, length > 0 && length < 32768 ? std::wstring(old) : L"\x01"});
  };
  if (options.consoleOfItsOwn) {
    // As Explorer starts it: ZELVORIN_NO_PAUSE (which the tests run with)
    // only if the case sets it.
    save(L"ZELVORIN_NO_PAUSE");
    SetEnvironmentVariableW(L"ZELVORIN_NO_PAUSE", nullptr);
  }
  // English whatever the test runs under, unless the case says otherwise.
  std::vector<std::pair<std::string, std::string>> environment;
  for (const char* name : kLanguageVariables) environment.push_back({name, ""});
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  for (const auto& [name, value] : environment) {
    std::wstring wideName = Widen(name);
    save(wideName);
    SetEnvironmentVariableW(wideName.c_str(), Widen(value).c_str());
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // A console with no window is a console of the child's own, as a window
  // would be, and one that Wine can give without a display.
  DWORD flags = options.consoleOfItsOwn ? CREATE_NO_WINDOW : 0;
  BOOL started = CreateProcessW(Widen(program).c_str(), &wideLine[0], nullptr, nullptr, TRUE,
                                flags, nullptr, Widen(dir).c_str(), &startup, &process);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it)  // the oldest value last
    SetEnvironmentVariableW(it->first.c_str(),
                            it->second == L"\x01" ? nullptr : it->second.c_str());
  if (in != nullptr) CloseHandle(in);
  CloseHandle(out);
  if (err != nullptr) CloseHandle(err);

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
    if (options.consoleOfItsOwn) WatchConsole(process, outPath, options.watchAfter, &result);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) result.exitStatus = static_cast<int>(code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (writer.joinable()) writer.join();
  if (captureOut) result.out = Text(ReadFile(outPath));
  if (!options.consoleOfItsOwn) result.err = Text(ReadFile(errPath));
  return result;
}

}  // namespace testsupport
