// The platform layer on Windows: wide-character calls for every path,
// binary streams, 64-bit seeks, and Windows errors given as errno values.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "platform/system_error_text.h"

namespace platform {

namespace {

// The wide form of a UTF-8 path; false (EINVAL, ENAMETOOLONG) if it has no
// such form or does not fit.
bool Widen(const char* path, wchar_t* out, int outLength) {
  if (*path == '\0') {
    out[0] = L'\0';
    return true;
  }
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, out, outLength);
  if (length > 0) return true;
  errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
  return false;
}

// directory's prefix followed by name, widened.
bool WidenIn(const Directory& directory, const char* name, wchar_t* out, int outLength) {
  char joined[2 * kMaxPath];
  if (std::snprintf(joined, sizeof joined, "%s%s", directory.prefix, name) >=
      static_cast<int>(sizeof joined)) {
    errno = ENAMETOOLONG;
    return false;
  }
  return Widen(joined, out, outLength);
}

// Sets errno to what the Windows error means.
void SetErrno(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EBUSY;  // another program has the file open
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      errno = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_DIRECTORY:
      errno = ENOTDIR;
      break;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      errno = EPIPE;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      errno = ENOMEM;
      break;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      errno = EINVAL;
      break;
    default:
      errno = EIO;
      break;
  }
}

// How long a file that another program holds is tried again: a virus
// scanner lets go of a new file within a moment, a person does not.
constexpr ULONGLONG kInUseMilliseconds = 1000;

// Calls attempt, which sets errno when it fails, until it succeeds, fails
// for another reason than a file in use (EBUSY), or about a second has
// gone by; the pauses between tries grow from 10 to 100 ms.
template <typename Attempt>
bool WhileInUse(Attempt attempt) {
  const ULONGLONG start = GetTickCount64();
  ULONGLONG pause = 10;
  while (!attempt()) {
    ULONGLONG waited = GetTickCount64() - start;
    if (errno != EBUSY || waited >= kInUseMilliseconds) return false;
    ULONGLONG left = kInUseMilliseconds - waited;
    Sleep(static_cast<DWORD>(pause < left ? pause : left));
    pause = pause < 50 ? 2 * pause : 100;
  }
  return true;
}

bool IsDirectoryW(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The live temporaries' handles, a few at a time. The lock keeps the
// handler from deleting a temporary while it is renamed or closed.
constexpr int kTemporarySlots = 4;
HANDLE pendingTemporaries[kTemporarySlots];
SRWLOCK pendingLock = SRWLOCK_INIT;

// Has the file deleted when its last handle closes, through a handle
// opened with delete access.
bool MarkForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                    sizeof disposition) != 0;
}

BOOL WINAPI RemovePending(DWORD) {
  // Kept to the end: the process ends before a temporary could be renamed.
  AcquireSRWLockExclusive(&pendingLock);
  for (HANDLE handle : pendingTemporaries) {
    if (handle != nullptr) MarkForDeletion(handle);
  }
  return FALSE;  // the default handler then ends the process
}

// The UTF-8 command line: room for the longest one Windows passes.
char argumentText[3 * 32768];
char* argumentPointers[16384 + 1];

}  // namespace

void TakeArguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;  // keep what the runtime made of it
  int used = 0, kept = 0;
  for (int i = 0; i < count && kept < 16384; ++i) {
    int room = static_cast<int>(sizeof argumentText) - used;
    int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argumentText + used, room,
                                     nullptr, nullptr);
    if (length <= 0) break;
    argumentPointers[kept++] = argumentText + used;
    used += length;
  }
  LocalFree(wide);
  if (kept != count) return;
  // The Windows way of asking for help; '?' is in no Windows file name.
  static char help[] = "--help";
  if (kept == 2 && std::strcmp(argumentPointers[1], "/?") == 0) argumentPointers[1] = help;
  argumentPointers[kept] = nullptr;
  *argc = kept;
  *argv = argumentPointers;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

void ReportWriteFailuresAsErrors() {}

void ReportFileSizeLimitAsError() {}

const char* SystemErrorText(int error) {
  return error == EBUSY ? "in use by another program" : std::strerror(error);
}

namespace {

// The console that standard error writes to, or nullptr for a file, a pipe
// or none.
HANDLE StandardErrorConsole() {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

namespace {

// Writes message, taken as UTF-8, to console as UTF-16; false if it does
// not fit, or, with flags MB_ERR_INVALID_CHARS, is not UTF-8.
bool WriteToConsole(HANDLE console, const char* message, size_t length, DWORD flags) {
  // Room for the longest text written: a UTF-8 byte gives at most one
  // UTF-16 unit.
  static wchar_t wide[4 * kMaxPath];
  if (length == 0 || length > sizeof wide / sizeof wide[0]) return false;
  int units = MultiByteToWideChar(CP_UTF8, flags, message, static_cast<int>(length), wide,
                                  static_cast<int>(sizeof wide / sizeof wide[0]));
  if (units <= 0) return false;
  for (int done = 0; done < units;) {
    DWORD written = 0;
    if (!WriteConsoleW(console, wide + done, static_cast<DWORD>(units - done), &written, nullptr) ||
        written == 0)
      return true;
    done += static_cast<int>(written);
  }
  return true;
}

}  // namespace

void WriteStandardError(const char* message, size_t length) {
  HANDLE console = StandardErrorConsole();
  if (console != nullptr && WriteToConsole(console, message, length, 0)) return;
  _write(_fileno(stderr), message, static_cast<unsigned>(length));
}

namespace {

HANDLE StandardOutputConsole() {
  static HANDLE console = [] {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
  }();
  return console;
}

}  // namespace

bool StandardOutputIsConsole() { return StandardOutputConsole() != nullptr; }

bool StandardOutputShowsUtf8() { return StandardOutputIsConsole(); }

bool WriteStandardOutputToConsole(const char* text, size_t length) {
  HANDLE console = StandardOutputConsole();
  if (console == nullptr) return false;
  // Bytes that are not UTF-8 go out as they always have.
  std::fflush(stdout);
  return WriteToConsole(console, text, length, MB_ERR_INVALID_CHARS);
}

bool StandardErrorShowsUtf8() { return StandardErrorConsole() != nullptr; }

const LocaleFacts& ProcessLocale() {
  static LocaleFacts facts = {};
  static bool gathered = false;
  if (gathered) return facts;
  gathered = true;
  facts = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"),
           std::getenv("LANGUAGE"), nullptr};
  auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  if (set(facts.lcAll) || set(facts.lcMessages) || set(facts.lang) ||
      StandardErrorConsole() == nullptr)
    return facts;
  // The user's UI language, "ja-JP", in ASCII.
  static char uiLanguage[LOCALE_NAME_MAX_LENGTH];
  wchar_t wide[LOCALE_NAME_MAX_LENGTH];
  LCID id = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  int length = LCIDToLocaleName(id, wide, LOCALE_NAME_MAX_LENGTH, 0);
  if (length <= 0) return facts;
  for (int i = 0; i < length; ++i)
    uiLanguage[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
  facts.uiLanguage = uiLanguage;
  return facts;
}

bool HasWindowOfItsOwn() {
  DWORD processes[2];
  DWORD mode = 0;
  return GetConsoleProcessList(processes, 2) == 1 &&
         GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdin))), &mode) &&
         StandardErrorConsole() != nullptr;
}

int StreamWriteError(int reported) {
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED)
    return EPIPE;
  return reported != 0 ? reported : EIO;
}

std::FILE* OpenForReading(const char* path) {
  static wchar_t wide[kMaxPath];
  if (!Widen(path, wide, kMaxPath)) return nullptr;
  if (IsDirectoryW(wide)) {
    errno = EISDIR;
    return nullptr;
  }
  // Sharing all access: a temporary's writer holds it for writing and
  // deleting while it is read back.
  HANDLE handle = CreateFileW(wide, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrno(GetLastError());
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}

std::FILE* OpenStandardInput() {
  int fd = _dup(_fileno(stdin));
  if (fd < 0) return nullptr;
  _setmode(fd, _O_BINARY);
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}

int CanSeek(std::FILE* file) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  // A pipe's or a console's position means nothing; only files seek.
  SetLastError(NO_ERROR);
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_DISK) return 1;
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
    SetErrno(GetLastError());
    return -1;
  }
  return 0;
}

bool SeekTo(std::FILE* file, int64_t offset) { return _fseeki64(file, offset, SEEK_SET) == 0; }

int64_t StreamSize(std::FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
}

const char* TemporaryDirectory() {
  static char directory[3 * (MAX_PATH + 1)];
  wchar_t wide[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, wide);
  if (length == 0 || length > MAX_PATH) return "";
  if (length > 1 && (wide[length - 1] == L'\\' || wide[length - 1] == L'/')) wide[length - 1] = L'\0';
  if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, directory, sizeof directory, nullptr, nullptr) <= 0)
    return "";
  return directory;
}

std::FILE* OpenUnnamedTemporary(char* leftBehind, int) {
  leftBehind[0] = '\0';  // the system deletes the file, whatever happens
  wchar_t directory[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) {
    SetErrno(GetLastError());
    return nullptr;
  }
  static wchar_t path[kMaxPath];
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; handle == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    _snwprintf(path, kMaxPath, L"%lszelvorin-input-%lu-%d.tmp", directory,
               GetCurrentProcessId(), attempt);
    path[kMaxPath - 1] = L'\0';
    // The system deletes the file when its last handle closes, also when
    // the process is killed.
    handle = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrno(GetLastError());
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) _close(fd);
  return file;
}

void UseCurrentDirectory(Directory* directory) {
  directory->handle = -1;
  directory->prefix[0] = '\0';
}

namespace {

// Whether path begins "\\?\" or "\\.\": a path the system takes as it
// is, in which a slash is no separator ("\\?\"), or a device's.
template <typename Char>
bool IsLiteralPath(const Char* path) {
  return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
         (path[2] == '?' || path[2] == '.') && (path[3] == '\\' || path[3] == '/');
}

// directory's prefix for messages and paths: path and a slash, or a
// backslash after a "\\?\" or "\\.\" path.
void SetPrefix(const char* path, Directory* directory) {
  size_t length = std::strlen(path);
  char last = length > 0 ? path[length - 1] : '/';
  bool slash = last == '/' || last == '\\';
  const char* separator = slash ? "" : IsLiteralPath(path) ? "\\" : "/";
  std::snprintf(directory->prefix, sizeof directory->prefix, "%s%s", path, separator);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the component that starts at i.
size_t ComponentEnd(const wchar_t* path, size_t i) {
  while (path[i] != L'\0' && !IsSeparator(path[i])) ++i;
  return i;
}

// How much of path is its root, which no directory is made of, with its
// last separator: C:\ or C: or \ of a drive, \\server\share\ of a share,
// \\?\C:\, \\?\UNC\server\share\ or \\.\Volume{...}\ of a path taken as
// it is; 0 for a relative path.
size_t RootLength(const wchar_t* path) {
  auto drive = [](const wchar_t* p) {
    return ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':';
  };
  auto withSeparator = [&](size_t i) { return IsSeparator(path[i]) ? i + 1 : i; };
  if (!IsSeparator(path[0])) return drive(path) ? withSeparator(2) : 0;
  if (!IsSeparator(path[1])) return 1;
  size_t i = 2;
  if (IsLiteralPath(path)) {
    i = 4;
    if (drive(path + i) && (path[i + 2] == L'\0' || IsSeparator(path[i + 2])))
      return withSeparator(i + 2);
    bool unc = (path[i] == L'U' || path[i] == L'u') &&
               (path[i + 1] == L'N' || path[i + 1] == L'n') &&
               (path[i + 2] == L'C' || path[i + 2] == L'c') && IsSeparator(path[i + 3]);
    if (!unc) return withSeparator(ComponentEnd(path, i));  // a volume or a device
    i += 4;
  }
  // A share: its server and its name.
  i = withSeparator(ComponentEnd(path, i));
  return withSeparator(ComponentEnd(path, i));
}

}  // namespace

bool OpenDirectory(const char* path, Directory* directory) {
  static wchar_t wide[kMaxPath];
  if (std::strlen(path) + 1 >= sizeof directory->prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!Widen(path, wide, kMaxPath)) return false;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    SetErrno(GetLastError());
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return false;
  }
  directory->handle = -1;
  SetPrefix(path, directory);
  return true;
}

bool ListNames(const Directory& directory, void (*visit)(const char* name, void* context),
               void* context) {
  static wchar_t pattern[kMaxPath];
  if (!WidenIn(directory, "*", pattern, kMaxPath)) return false;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // nothing in it
    SetErrno(GetLastError());
    return false;
  }
  do {
    char name[3 * MAX_PATH];
    if (WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name, sizeof name, nullptr,
                            nullptr) <= 0)
      continue;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    visit(name, context);
  } while (FindNextFileW(find, &found));
  // The listing ends with ERROR_NO_MORE_FILES; any other error cuts it short.
  DWORD error = GetLastError();
  FindClose(find);
  if (error == ERROR_NO_MORE_FILES) return true;
  SetErrno(error);
  return false;
}

bool MakeDirectories(const char* path, Directory* directory) {
  static wchar_t wide[kMaxPath];
  if (*path == '\0') {
    errno = ENOENT;  // as on POSIX: no directory has an empty name
    return false;
  }
  size_t length = std::strlen(path);
  if (length + 1 >= sizeof directory->prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!Widen(path, wide, kMaxPath)) return false;
  // The first directory that cannot be made tells why, as mkdir -p says.
  // The root is there or is not, and is never made.
  int firstError = 0;
  size_t wideLength = wcslen(wide);
  for (size_t i = RootLength(wide) + 1; i <= wideLength && firstError == 0; ++i) {
    wchar_t here = wide[i];
    if (!IsSeparator(here) && here != L'\0') continue;
    if (IsSeparator(wide[i - 1])) continue;
    wide[i] = L'\0';
    if (!CreateDirectoryW(wide, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS) {
        if (!IsDirectoryW(wide)) firstError = ENOTDIR;  // a file in the way
      } else {
        SetErrno(error);
        firstError = errno;
      }
    }
    wide[i] = here;
  }
  if (firstError != 0 || !IsDirectoryW(wide)) {
    errno = firstError != 0 ? firstError : ENOTDIR;
    return false;
  }
  directory->handle = -1;
  SetPrefix(path, directory);
  return true;
}

namespace {

bool NotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool CouldMakeDirectories(const char* path) {
  static wchar_t wide[kMaxPath];
  if (*path == '\0') {
    errno = ENOENT;
    return false;
  }
  if (std::strlen(path) + 1 >= kMaxPath) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!Widen(path, wide, kMaxPath)) return false;
  auto separator = [](wchar_t c) { return c == L'/' || c == L'\\'; };
  // From the whole path up to the nearest level that is there: below it
  // every level would be made.
  for (bool whole = true;; whole = false) {
    DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
      errno = ENOTDIR;
      return false;
    }
    DWORD error = GetLastError();
    if (!NotFound(error)) {
      if (!whole) return true;  // a root or prefix that cannot be asked: the run will tell
      SetErrno(error);
      return false;
    }
    size_t end = wcslen(wide);
    while (end > 0 && separator(wide[end - 1])) --end;
    while (end > 0 && !separator(wide[end - 1])) --end;
    while (end > 1 && separator(wide[end - 1])) --end;
    if (end == 0 || wide[end - 1] == L':') return true;  // the current directory, a drive
    wide[end] = L'\0';
  }
}

bool NamesNothing(const char* path) {
  static wchar_t wide[kMaxPath];
  if (!Widen(path, wide, kMaxPath)) return false;
  // A link's own attributes: a dangling one is there.
  return GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES && NotFound(GetLastError());
}

bool QuoteForShell(const char* text, char* out, int size) {
  // cmd splits words at blanks, ',', ';' and '=', and treats &|<>^()!%'
  // specially; within double quotes only % and ! are still looked at.
  auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || std::strchr("\\/:._-+@", c) != nullptr;
  };
  bool quoted = *text == '\0';
  for (const char* p = text; *p != '\0'; ++p) quoted = quoted || !plain(*p);
  int length = static_cast<int>(std::strlen(text)) + (quoted ? 2 : 0);
  if (length + 1 > size) {
    if (size > 0) out[0] = '\0';
    return false;
  }
  std::snprintf(out, size, quoted ? "\"%s\"" : "%s", text);
  return true;
}

namespace {

bool FileIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
  static wchar_t wide[kMaxPath];
  if (!Widen(path, wide, kMaxPath)) return false;
  HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

bool SameFile(const char* a, const char* b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  return FileIdentity(a, &first) && FileIdentity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool IdentifyFile(const char* path, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!FileIdentity(path, &info)) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->file = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  id->links = info.nNumberOfLinks;
  return true;
}

void CloseDirectory(Directory* directory) { UseCurrentDirectory(directory); }

bool IdentifyDirectory(const Directory& directory, FileId* id) {
  if (IdentifyFile(directory.prefix[0] != '\0' ? directory.prefix : ".", id)) return true;
  if (errno == 0) errno = ENOENT;
  return false;
}

// A rename is written through (RenameTemporary): nothing is left to flush.
bool FlushDirectory(const Directory&) { return true; }

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  }
  return base;
}

int CompareNames(const char* a, const char* b) {
  static wchar_t wideA[kMaxPath], wideB[kMaxPath];
  // A name with no wide form (not UTF-8) is compared by its bytes.
  if (!Widen(a, wideA, kMaxPath) || !Widen(b, wideB, kMaxPath)) return std::strcmp(a, b);
  return CompareStringOrdinal(wideA, -1, wideB, -1, TRUE) - CSTR_EQUAL;
}

bool WriteAll(FileHandle file, const unsigned char* data, size_t length) {
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  while (length > 0) {
    DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) {
      SetErrno(GetLastError());
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    length -= written;
  }
  return true;
}

bool CloseFile(FileHandle file) {
  if (CloseHandle(reinterpret_cast<HANDLE>(file))) return true;
  SetErrno(GetLastError());
  return false;
}

bool WriteAllAt(FileHandle file, int64_t offset, const unsigned char* data, size_t length) {
  HANDLE handle = reinterpret_cast<HANDLE>(file);
  // A write at an offset moves a synchronous handle's position: it is put
  // back, so that writes append where they did.
  LARGE_INTEGER zero = {}, position;
  if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) {
    SetErrno(GetLastError());
    return false;
  }
  bool written = true;
  while (length > 0 && written) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD done = 0;
    if (!WriteFile(handle, data, chunk, &done, &at)) {
      SetErrno(GetLastError());
      written = false;
    } else if (done == 0) {
      errno = EIO;
      written = false;
    }
    data += done;
    offset += done;
    length -= done;
  }
  int error = errno;
  SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  errno = error;
  return written;
}

bool AppendFileData(std::FILE* source, FileHandle file) {
  int seekable = CanSeek(source);
  if (seekable <= 0) return seekable == 0 && AppendStream(source, file);
  // Read through the handle: a read that fails gives the system's reason,
  // whatever the stream's mode, and the stream's position stays.
  if (std::fflush(source) != 0) return false;
  HANDLE in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(source)));
  LARGE_INTEGER zero = {}, position;
  if (!SetFilePointerEx(in, zero, &position, FILE_CURRENT)) {
    SetErrno(GetLastError());
    return false;
  }
  static unsigned char chunk[64 * 1024];
  bool copied = true;
  for (uint64_t at = 0; copied;) {
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(in, chunk, sizeof chunk, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      SetErrno(GetLastError());
      copied = false;
    } else if (got == 0) {
      break;
    } else {
      copied = WriteAll(file, chunk, got);
      at += got;
    }
  }
  int error = errno;
  SetFilePointerEx(in, position, nullptr, FILE_BEGIN);
  errno = error;
  return copied;
}

namespace {

// What the POSIX-semantics rename answers instead of the system, for the
// tests (InjectRenameError); 0: the system answers.
DWORD injectedRenameError = 0;

// Windows 10's class of the rename that takes flags; MinGW's headers name
// it only for a later _WIN32_WINNT than they define.
constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Fills info for a move to path with flags (where the classic form keeps
// its ReplaceIfExists); the size to pass with it.
DWORD FillRenameInfo(FILE_RENAME_INFO* info, const wchar_t* path, DWORD flags) {
  size_t length = wcslen(path);
  std::memset(info, 0, sizeof *info);
  info->Flags = flags;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  std::memcpy(info->FileName, path, (length + 1) * sizeof(wchar_t));
  return static_cast<DWORD>(sizeof *info + length * sizeof(wchar_t));
}

// Whether a POSIX-semantics rename failed because the system or its file
// system lacks it (Windows before 10, FAT, Wine), not because of the file.
bool LacksPosixRename(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
         error == ERROR_INVALID_FUNCTION;
}

// Moves the file of a handle with delete access to path, replacing a file
// there if replace is set. With replace, Windows 10's POSIX-semantics
// rename is tried first: it replaces a file that another program holds
// open sharing its deletion (as virus scanners open files), which the
// classic rename refuses as access denied; where it is lacking, the
// classic rename is made.
bool RenameByHandle(HANDLE handle, const wchar_t* path, bool replace) {
  alignas(FILE_RENAME_INFO) static unsigned char buffer[sizeof(FILE_RENAME_INFO) +
                                                        kMaxPath * sizeof(wchar_t)];
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
  if (replace) {
    DWORD size = FillRenameInfo(
        info, path, FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS);
    if (injectedRenameError != 0) {
      SetLastError(injectedRenameError);
    } else if (SetFileInformationByHandle(handle, kFileRenameInfoEx, info, size)) {
      return true;
    }
    if (!LacksPosixRename(GetLastError())) return false;
  }
  DWORD size = FillRenameInfo(info, path, 0);
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileRenameInfo, info, size) != 0;
}

// Moves the file (by its handle or, without one, its path from) to path.
bool MoveTo(HANDLE handle, const wchar_t* from, const wchar_t* path, bool replace) {
  return handle != nullptr ? RenameByHandle(handle, path, replace)
                           : MoveFileExW(from, path, replace ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
}

// Whether another program has path open, whatever it shares: an open for
// deleting that shares nothing fails then, and only then. (A holder that
// shares its deletion, as a virus scanner does, still keeps the classic
// rename from replacing the file.)
bool HeldByAnother(const wchar_t* path) {
  HANDLE probe = CreateFileW(path, DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// One try of MoveOver. A replace over a file that another program holds
// fails as access denied; it is told apart by HeldByAnother (EBUSY).
bool MoveOnce(HANDLE handle, const wchar_t* from, const wchar_t* to) {
  if (MoveTo(handle, from, to, true)) return true;
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(to);
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      errno = EISDIR;
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(to, attributes & ~FILE_ATTRIBUTE_READONLY)) {
      if (MoveTo(handle, from, to, true)) return true;
      error = GetLastError();
      SetFileAttributesW(to, attributes);
    }
    if (error == ERROR_ACCESS_DENIED && HeldByAnother(to)) {
      errno = EBUSY;
      return false;
    }
  }
  SetErrno(error);
  return false;
}

// Whether the name that path ends in is spelled otherwise in its directory
// ("zd000" for "ZD000"), which a move over it may have kept.
bool SpelledOtherwise(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(path, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return std::wcscmp(found.cFileName, name) != 0 &&
         CompareStringOrdinal(found.cFileName, -1, name, -1, TRUE) == CSTR_EQUAL;
}

// Gives the file just moved to to that very spelling: moved to itself, as
// Windows renames, or where that changes nothing (Wine, some shares) by
// way of from, the free name it came from. False with errno set if it is
// left at from.
bool Respell(HANDLE handle, const wchar_t* from, const wchar_t* to) {
  if (!SpelledOtherwise(to)) return true;
  // By its path the file is found under to, whatever its spelling.
  if (MoveTo(handle, to, to, true) && !SpelledOtherwise(to)) return true;
  if (!MoveTo(handle, to, from, false)) return true;  // it keeps the spelling it has
  if (MoveTo(handle, from, to, false)) return true;
  SetErrno(GetLastError());
  return false;
}

// Moves from (by its handle or, without one, its path) over to, trying
// again while another program holds to (EBUSY): a read-only file is
// replaced as on POSIX, where only the directory's permissions count; a
// directory stays in the way (EISDIR). The name takes to's spelling.
bool MoveOver(HANDLE handle, const wchar_t* from, const wchar_t* to) {
  return WhileInUse([&] { return MoveOnce(handle, from, to); }) && Respell(handle, from, to);
}

}  // namespace

void InjectRenameError(unsigned long error) { injectedRenameError = error; }

bool ReplaceName(const Directory& directory, const char* from, const char* to) {
  static wchar_t wideFrom[kMaxPath], wideTo[kMaxPath];
  if (!WidenIn(directory, from, wideFrom, kMaxPath) || !WidenIn(directory, to, wideTo, kMaxPath))
    return false;
  return MoveOver(nullptr, wideFrom, wideTo);
}

bool RemoveName(const Directory& directory, const char* name) {
  static wchar_t wide[kMaxPath];
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  return WhileInUse([&] {
    if (DeleteFileW(wide)) return true;
    SetErrno(GetLastError());
    return false;
  });
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

namespace {

// Puts the temporary on the interrupt's list, if a slot is free.
void Pend(Temporary* temporary, HANDLE handle) {
  AcquireSRWLockExclusive(&pendingLock);
  for (int slot = 0; slot < kTemporarySlots && temporary->pending < 0; ++slot) {
    if (pendingTemporaries[slot] != nullptr) continue;
    pendingTemporaries[slot] = handle;
    temporary->pending = slot;
  }
  ReleaseSRWLockExclusive(&pendingLock);
}

}  // namespace

bool CreateTemporary(const Directory& directory, const char* name, Temporary* temporary) {
  *temporary = Temporary();
  static wchar_t wide[kMaxPath];
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  // Shared for reading only: it may be read back, but no other handle may
  // write it or remove it, so a cleanup's open of it fails while it lives.
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool created = WhileInUse([&] {
    handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return true;
    SetErrno(GetLastError());
    return false;
  });
  if (!created) return false;
  temporary->file = reinterpret_cast<FileHandle>(handle);
  temporary->held = temporary->file;
  Pend(temporary, handle);
  return true;
}

bool FlushTemporary(const Temporary& temporary) {
  if (FlushFileBuffers(reinterpret_cast<HANDLE>(temporary.held))) return true;
  SetErrno(GetLastError());
  return false;
}

bool EndWrites(Temporary* temporary) {
  temporary->file = kNoFile;  // the handle stays held, for the rename
  return true;
}

namespace {

// Takes the temporary off the interrupt's list; the caller holds the lock.
void Unpend(Temporary* temporary) {
  if (temporary->pending >= 0) pendingTemporaries[temporary->pending] = nullptr;
  temporary->pending = -1;
}

}  // namespace

bool RenameTemporary(const Directory& directory, const char* name, Temporary* temporary,
                     const char* to, bool writeThrough, int* unflushed) {
  if (unflushed != nullptr) *unflushed = 0;
  static wchar_t wideFrom[kMaxPath], wideTo[kMaxPath];
  if (!WidenIn(directory, name, wideFrom, kMaxPath) || !WidenIn(directory, to, wideTo, kMaxPath))
    return false;
  HANDLE handle = reinterpret_cast<HANDLE>(temporary->held);
  // An interrupt meanwhile waits, and then finds it renamed or not; it
  // does not wait for the pauses between tries.
  bool renamed = WhileInUse([&] {
    AcquireSRWLockExclusive(&pendingLock);
    bool moved = MoveOnce(handle, nullptr, wideTo);
    int error = errno;
    if (moved) Unpend(temporary);
    ReleaseSRWLockExclusive(&pendingLock);
    errno = error;
    return moved;
  });
  if (!renamed) return false;
  if (!Respell(handle, wideFrom, wideTo)) {
    // Left under its temporary name: removed like any temporary.
    int error = errno;
    Pend(temporary, handle);
    errno = error;
    return false;
  }
  // As MOVEFILE_WRITE_THROUGH does after a move: the file flushed through
  // its handle, and with it the move. The file has its name either way.
  if (writeThrough && !FlushFileBuffers(handle)) {
    SetErrno(GetLastError());
    if (unflushed != nullptr) *unflushed = errno;
  }
  CloseHandle(handle);  // the file has its name: a failed close changes nothing
  *temporary = Temporary();
  return true;
}

void RemoveTemporary(const Directory& directory, const char* name, Temporary* temporary) {
  int error = errno;
  HANDLE handle = reinterpret_cast<HANDLE>(temporary->held);
  if (temporary->held != -1) {
    bool marked = MarkForDeletion(handle);
    AcquireSRWLockExclusive(&pendingLock);
    Unpend(temporary);
    ReleaseSRWLockExclusive(&pendingLock);
    CloseHandle(handle);
    if (!marked) RemoveName(directory, name);
  }
  *temporary = Temporary();
  errno = error;
}

FileHandle OpenLeftover(const Directory& directory, const char* name) {
  static wchar_t wide[kMaxPath];
  if (!WidenIn(directory, name, wide, kMaxPath)) return kNoFile;
  // No sharing, and so no waiting: a writer's handle makes this fail.
  HANDLE handle = CreateFileW(wide, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      errno = EBUSY;
    } else {
      SetErrno(error);
    }
    return kNoFile;
  }
  return reinterpret_cast<FileHandle>(handle);
}

bool DescribeLeftover(FileHandle leftover, LeftoverFacts* facts) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(leftover), &info)) {
    SetErrno(GetLastError());
    return false;
  }
  facts->regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                             FILE_ATTRIBUTE_DEVICE)) == 0;
  facts->ownedByUser = true;  // its delete access was granted
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  int64_t ticks = static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) -
                                       (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                        info.ftLastWriteTime.dwLowDateTime));
  facts->secondsUnchanged = ticks >= 0 ? ticks / 10000000 : -1 - (-ticks - 1) / 10000000;
  return true;
}

// The unshared open already showed that no writer holds it.
int LeftoverIsHeld(FileHandle) { return 0; }

bool RemoveLeftover(const Directory&, const char*, FileHandle leftover) {
  HANDLE handle = reinterpret_cast<HANDLE>(leftover);
  bool removed = MarkForDeletion(handle);
  if (!removed) SetErrno(GetLastError());
  int error = errno;
  CloseHandle(handle);
  errno = error;
  return removed;
}

void CloseLeftover(FileHandle leftover) { CloseHandle(reinterpret_cast<HANDLE>(leftover)); }

void RemoveOnInterrupt() { SetConsoleCtrlHandler(RemovePending, TRUE); }

bool OpenEntry(const Directory& directory, const char* name, Entry* entry) {
  static wchar_t wide[kMaxPath];
  entry->handle = kNoFile;
  entry->size = 0;
  entry->owner = -1;  // no owner to compare: the system's permissions decide
  entry->foreignOwner = false;
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  // The link itself, never its target; a directory opens only with backup
  // semantics, and is then told apart by its attributes.
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrno(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    DWORD error = GetLastError();
    CloseHandle(handle);
    SetErrno(error);
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    entry->kind = EntryKind::kSymbolicLink;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    entry->kind = EntryKind::kDirectory;
  } else if (GetFileType(handle) != FILE_TYPE_DISK) {
    entry->kind = EntryKind::kDevice;
  } else {
    entry->kind = EntryKind::kRegular;
    entry->handle = reinterpret_cast<FileHandle>(handle);
    entry->size = static_cast<int64_t>(uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow);
    return true;
  }
  CloseHandle(handle);
  return true;
}

namespace {

// Whether the last component of path names the null device: NUL, in any
// case, with or without an extension, as Windows takes it.
bool NamesNullDevice(const wchar_t* path) {
  const wchar_t* name = path;
  for (const wchar_t* p = path; *p != L'\0'; ++p) {
    if (IsSeparator(*p) || *p == L':') name = p + 1;
  }
  return (name[0] == L'N' || name[0] == L'n') && (name[1] == L'U' || name[1] == L'u') &&
         (name[2] == L'L' || name[2] == L'l') && (name[3] == L'\0' || name[3] == L'.');
}

}  // namespace

bool DescribeReplaced(const Directory& directory, const char* name, ReplacedFile* facts) {
  static wchar_t wide[kMaxPath];
  *facts = ReplacedFile{FileKind::kNothing, false, false};
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // The name itself (access 0: a device is asked about, not opened for use).
  HANDLE own = CreateFileW(wide, 0, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (own == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (NotFound(error)) return true;
    SetErrno(error);
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (GetFileInformationByHandleEx(own, FileAttributeTagInfo, &tag, sizeof tag) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    facts->link = tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
                  tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
  }
  CloseHandle(own);
  // What it gives: a link followed, any other reparse point the file it is.
  HANDLE given = CreateFileW(wide, 0, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                             nullptr);
  if (given == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (facts->link || NotFound(error)) return true;  // a link that gives nothing
    SetErrno(error);
    return false;
  }
  DWORD type = GetFileType(given);
  BY_HANDLE_FILE_INFORMATION info;
  if (type == FILE_TYPE_CHAR) {
    facts->kind = FileKind::kDevice;
    facts->nullDevice = NamesNullDevice(wide);
  } else if (type == FILE_TYPE_PIPE) {
    facts->kind = FileKind::kFifo;
  } else if (type != FILE_TYPE_DISK) {
    facts->kind = FileKind::kOther;
  } else if (!GetFileInformationByHandle(given, &info)) {
    DWORD error = GetLastError();
    CloseHandle(given);
    SetErrno(error);
    return false;
  } else {
    facts->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
                                                                    : FileKind::kRegular;
  }
  CloseHandle(given);
  return true;
}

int64_t ReadFromFile(FileHandle file, unsigned char* data, size_t length) {
  DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(file), data, chunk, &got, nullptr)) {
    SetErrno(GetLastError());
    return -1;
  }
  return static_cast<int64_t>(got);
}

bool IsStandardInput(const char* path) {
  BY_HANDLE_FILE_INFORMATION input, named;
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileInformationByHandle(handle, &input) && FileIdentity(path, &named) &&
         input.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         input.nFileIndexHigh == named.nFileIndexHigh &&
         input.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace platform
