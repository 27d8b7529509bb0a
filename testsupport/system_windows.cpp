/*
 * Carries out the test helpers through the Win32 API and the C runtime, widening paths just before
 * a system call and narrowing the names that come back. RemoveTree works from the snapshot
 * ListDirectory returns, and WriteAt and AppendTo share one writer that differs in where it starts
 * and whether it may create the file. A hold is a raw handle carried as an integer from HoldOpen
 * to LetGo, which must be called to release the file. Helpers with no counterpart here return
 * false, -1 or an empty string.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "testsupport/system.h"
#include "testsupport/wide.h"

namespace testsupport {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  // _wfopen takes its mode as wide text too, so both arguments are converted.
  return _wfopen(Widen(path).c_str(), Widen(mode).c_str());
}

bool OnWindows() { return true; }

std::string SystemPath(const std::string& path) {
  std::string system = path;
  // Replacing single bytes is sound in UTF-8, where the byte of '/' never occurs inside a longer
  // character.
  for (char& c : system) {
    if (c == '/') c = '\\';
  }
  return system;
}

std::string TemporaryParent() {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, path);
  // GetTempPathW returns 0 on failure, and the size it needs when the buffer is too small; in
  // neither case does path hold a usable result.
  if (length == 0 || length > MAX_PATH) std::abort();
  // The system's path ends in a backslash. It is stripped because callers append "/name":
  // "C:\Temp\" becomes "C:\Temp".
  std::string parent = Narrow(path);
  while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) parent.pop_back();
  return parent;
}

std::string MakeTemporaryDirectory(const std::string& parent) {
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    char name[64];
    // The process ID keeps test programs running at the same time apart, and the step of 7919
    // moves each retry to another number: at tick count 999000, attempt 0 gives 999000 and attempt
    // 1 gives 1006919 % 1000000 = 6919.
    std::snprintf(name, sizeof name, "/zelvorin-%lu-%lu", GetCurrentProcessId(),
                  (GetTickCount() + attempt * 7919u) % 1000000u);
    std::string path = parent + name;
    if (CreateDirectoryW(Widen(path).c_str(), nullptr)) return path;
    // Only a name already taken is worth another try; a missing parent or a refused access would
    // fail the same way each time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  std::fprintf(stderr, "test support: cannot make a directory in %s\n", parent.c_str());
  std::abort();
}

void RemoveTree(const std::string& path) {
  // ListDirectory has closed its search handle by the time it returns, so no handle of its own
  // keeps the directory in use when it is removed below.
  for (const DirectoryEntry& entry : ListDirectory(path)) {
    std::wstring child = Widen(path + "/" + entry.name);
    DWORD attributes = GetFileAttributesW(child.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      RemoveTree(path + "/" + entry.name);
    } else {
      // DeleteFileW refuses a read-only file, such as one MakeReadOnly has marked, so the
      // attributes are reset first.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(child.c_str());
    }
  }
  // This succeeds only once the directory is empty, hence after the loop; a failure is not
  // reported.
  RemoveDirectoryW(Widen(path).c_str());
}

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW found;
  // The search pattern goes into the path itself, and this call already delivers the first entry,
  // which is why the loop tests at its end.
  HANDLE find = FindFirstFileW(Widen(path + "/*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return entries;
  do {
    std::string name = Narrow(found.cFileName);
    // In a do-while loop, continue goes to the condition, so the search still advances past the
    // skipped entry.
    if (name == "." || name == "..") continue;
    // Links carry the reparse point attribute, so a link to a file is not listed as regular.
    bool regular = !(found.dwFileAttributes &
                     (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    entries.push_back({name, regular});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return entries;
}

bool MakeDirectory(const std::string& path) {
  return CreateDirectoryW(Widen(path).c_str(), nullptr) != 0;
}
bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }
bool MakeReadOnly(const std::string& path) {
  // This replaces the whole set of attributes rather than adding one to it.
  return SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
}
bool SetMode(const std::string&, int) { return false; }
int ModeOf(const std::string&) { return -1; }
bool SetOwner(const std::string&, long) { return false; }
long UserId() { return -1; }
bool MakeFifo(const std::string&) { return false; }
bool MakeSocket(const std::string&) { return false; }
bool MakeSymlink(const std::string&, const std::string&) { return false; }
bool MakeHardLink(const std::string& existing, const std::string& path) {
  // CreateHardLinkW takes the new name first and the existing file second, the reverse of this
  // function's parameters.
  return CreateHardLinkW(Widen(path).c_str(), Widen(existing).c_str(), nullptr) != 0;
}

namespace {

// Writes size bytes at offset from the start of the file or, with append, from its end. The
// disposition decides whether a missing file is created (OPEN_ALWAYS) or is a failure
// (OPEN_EXISTING); neither truncates.
bool WriteWith(const std::string& path, DWORD disposition, bool append, int64_t offset,
               const void* data, size_t size) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The call below needs somewhere to put its byte count. Its own result is not checked: a file
  // system without sparse files still takes the write, only at its full size on disk.
  DWORD ignored;
  // A sparse file keeps a container of 2 GiB or more cheap.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER position;
  position.QuadPart = offset;
  // Moving past the end is allowed; the file grows when the write happens, leaving a gap before
  // the data.
  bool ok = SetFilePointerEx(file, position, nullptr, append ? FILE_END : FILE_BEGIN) != 0;
  DWORD written = 0;
  ok = ok && ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) &&
       written == size;
  // CloseHandle stands first so that the handle is closed even when ok is already false.
  return CloseHandle(file) && ok;
}

}  // namespace

bool WriteAt(const std::string& path, int64_t offset, const void* data, size_t size) {
  return WriteWith(path, OPEN_ALWAYS, false, offset, data, size);
}

bool SetLength(const std::string& path, int64_t length) {
  HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = length;
  // SetEndOfFile cuts or extends the file at the current position, so the pointer has to be moved
  // first.
  bool set = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return set;
}

bool AppendTo(const std::string& path, const void* data, size_t size) {
  return WriteWith(path, OPEN_EXISTING, true, 0, data, size);
}

std::vector<std::pair<std::string, std::string>> TemporaryDirectoryVariables(
    const std::string& dir) {
  return {{"TMP", dir}, {"TEMP", dir}};
}

void SetVariable(const char* name, const char* value) { _putenv_s(name, value); }

long DeadProcessId() {
  // CreateProcessW may modify its command line, so this must be a writable array and not a pointer
  // to a literal.
  wchar_t line[] = L"cmd /c exit";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    std::abort();
  // The process must have ended before its handles go, or the ID returned would belong to one
  // still running.
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);  // the ID is free once no handle holds it
  return static_cast<long>(process.dwProcessId);
}

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

bool SendSignal(long, const std::string&, int*) { return false; }

bool SetModifiedSecondsAgo(const std::string& path, double seconds) {
  // Attributes alone: no other handle's sharing stands in the way.
  HANDLE file = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // FILETIME is two 32-bit halves; joined into one 64-bit number, the subtraction borrows across
  // them correctly.
  ULARGE_INTEGER when;
  when.LowPart = now.dwLowDateTime;
  when.HighPart = now.dwHighDateTime;
  // The unit is 100 nanoseconds, ten million to the second, so 1.5 seconds take off 15000000.
  when.QuadPart -= static_cast<ULONGLONG>(seconds * 1e7);
  FILETIME time = {when.LowPart, when.HighPart};
  // The null pointer leaves the creation time alone; the last access time is set along with the
  // modification time.
  bool set = SetFileTime(file, nullptr, &time, &time) != 0;
  CloseHandle(file);
  return set;
}

int64_t AllocatedBytes(const std::string&) { return -1; }

bool GiveToAnotherUser(const std::string&) { return false; }

std::FILE* OpenPipeWith(const std::string& data) {
  int ends[2];
  // The pipe is made larger than data because nobody reads until this function returns, and a
  // write to a full pipe would wait forever. Binary mode keeps line ends as they are.
  if (_pipe(ends, static_cast<unsigned>(data.size()) + 4096, _O_BINARY) != 0) return nullptr;
  bool written = _write(ends[1], data.data(), static_cast<unsigned>(data.size())) ==
                 static_cast<int>(data.size());
  // Closing the writing end lets the reader find end of file after the data.
  _close(ends[1]);
  std::FILE* file = written ? _fdopen(ends[0], "rb") : nullptr;
  // On success the stream owns the reading end and closes it with itself.
  if (file == nullptr) _close(ends[0]);
  return file;
}

int OpenHandleCount() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? static_cast<int>(count) : -1;
}

std::string FullDevice() { return ""; }

intptr_t HoldOpen(const std::string& path, bool shareDelete) {
  // Sharing limits what others may do while the handle is open: with reading alone, their attempts
  // to open the file for writing or deletion fail.
  DWORD sharing = shareDelete ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                              : FILE_SHARE_READ;
  HANDLE handle = CreateFileW(Widen(path).c_str(), GENERIC_READ, sharing, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle);
}

void LetGo(intptr_t hold) {
  // -1 is what HoldOpen returns for a file it could not open, so its result can be passed here
  // unchecked.
  if (hold != -1) CloseHandle(reinterpret_cast<HANDLE>(hold));
}

namespace {

// A text of the version resource's strings, in its first translation.
std::string VersionText(const std::vector<unsigned char>& info, const wchar_t* name) {
  struct Translation {
    WORD language, codePage;
  }* translation = nullptr;
  // The pointers VerQueryValueW hands out lead into info itself, so nothing is freed here, and
  // they hold only while info lives.
  UINT size = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                      reinterpret_cast<void**>(&translation), &size) ||
      size < sizeof *translation)
    return "";
  // The strings are filed under language and code page as eight hexadecimal digits: 0x0409 and
  // 0x04B0 give "\StringFileInfo\040904b0\ProductName" for the name ProductName.
  wchar_t key[128];
  _snwprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, name);
  wchar_t* text = nullptr;
  if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&text), &size) || size == 0)
    return "";
  return Narrow(std::wstring(text));
}

}  // namespace

bool ReadProgramResources(const std::string& program, ProgramResources* resources) {
  *resources = ProgramResources();
  std::wstring path = Widen(program);
  DWORD ignored = 0;
  DWORD length = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  // A length of 0 means that there is no version resource to read or the file could not be opened.
  if (length == 0) return false;
  std::vector<unsigned char> info(length);
  if (!GetFileVersionInfoW(path.c_str(), 0, length, info.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
      size < sizeof *fixed)
    return false;
  char version[64];
  std::snprintf(version, sizeof version, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
  resources->fileVersion = version;
  // A text the resource lacks comes back empty and does not make the call fail.
  resources->productVersion = VersionText(info, L"ProductVersion");
  resources->productName = VersionText(info, L"ProductName");
  resources->fileDescription = VersionText(info, L"FileDescription");
  resources->originalFilename = VersionText(info, L"OriginalFilename");
  // The manifest, read as data: the program is not run.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  // The version has been read by now, so from here on a failure only leaves the manifest empty and
  // the result stays true.
  if (module == nullptr) return true;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const char* bytes = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  // The resource is not zero-terminated, so its length comes from SizeofResource. The bytes belong
  // to the module and must be copied before it is freed.
  if (bytes != nullptr) resources->manifest.assign(bytes, SizeofResource(module, found));
  FreeLibrary(module);
  return true;
}

}  // namespace testsupport
