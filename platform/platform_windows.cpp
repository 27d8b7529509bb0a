// The platform layer on Windows: wide-character calls for every path,
// binary streams, 64-bit seeks, and Windows errors given as errno values.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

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
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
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

void WriteStandardError(const char* message, size_t length) {
  _write(_fileno(stderr), message, static_cast<unsigned>(length));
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

// directory's prefix for messages and paths: path and a slash.
void SetPrefix(const char* path, Directory* directory) {
  size_t length = std::strlen(path);
  char last = length > 0 ? path[length - 1] : '/';
  bool slash = last == '/' || last == '\\';
  std::snprintf(directory->prefix, sizeof directory->prefix, "%s%s", path, slash ? "" : "/");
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
  size_t length = std::strlen(path);
  if (length + 1 >= sizeof directory->prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (!Widen(path, wide, kMaxPath)) return false;
  // The first directory that cannot be made tells why, as mkdir -p says.
  int firstError = 0;
  size_t wideLength = wcslen(wide);
  for (size_t i = 1; i <= wideLength && firstError == 0; ++i) {
    wchar_t here = wide[i];
    if (here != L'/' && here != L'\\' && here != L'\0') continue;
    wchar_t before = wide[i - 1];
    if (before == L'/' || before == L'\\' || before == L':') continue;  // "C:" is no directory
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

// Moves the file of a handle with delete access to path, replacing a file
// there.
bool RenameByHandle(HANDLE handle, const wchar_t* path) {
  alignas(FILE_RENAME_INFO) static unsigned char buffer[sizeof(FILE_RENAME_INFO) +
                                                        kMaxPath * sizeof(wchar_t)];
  size_t length = wcslen(path);
  FILE_RENAME_INFO* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer);
  std::memset(buffer, 0, sizeof buffer);
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(length * sizeof(wchar_t));
  std::memcpy(info->FileName, path, (length + 1) * sizeof(wchar_t));
  return SetFileInformationByHandle(handle, FileRenameInfo, info,
                                    static_cast<DWORD>(sizeof *info + length * sizeof(wchar_t))) !=
         0;
}

// Moves from (by its handle or, without one, its path) over to: a
// read-only file is replaced as on POSIX, where only the directory's
// permissions count; a directory stays in the way (EISDIR).
bool MoveOver(HANDLE handle, const wchar_t* from, const wchar_t* to) {
  auto move = [&] {
    return handle != nullptr ? RenameByHandle(handle, to)
                             : MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
  };
  if (move()) return true;
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(to);
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      errno = EISDIR;
      return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(to, attributes & ~FILE_ATTRIBUTE_READONLY)) {
      if (move()) return true;
      error = GetLastError();
      SetFileAttributesW(to, attributes);
    }
  }
  SetErrno(error);
  return false;
}

}  // namespace

bool ReplaceName(const Directory& directory, const char* from, const char* to) {
  static wchar_t wideFrom[kMaxPath], wideTo[kMaxPath];
  if (!WidenIn(directory, from, wideFrom, kMaxPath) || !WidenIn(directory, to, wideTo, kMaxPath))
    return false;
  return MoveOver(nullptr, wideFrom, wideTo);
}

bool RemoveName(const Directory& directory, const char* name) {
  static wchar_t wide[kMaxPath];
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  if (DeleteFileW(wide)) return true;
  SetErrno(GetLastError());
  return false;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

const char* BaseName(const char* path) {
  // A drive-relative path ("C:disk.d88") names disk.d88 on drive C:.
  char drive = static_cast<char>(path[0] | 0x20);
  const char* name = drive >= 'a' && drive <= 'z' && path[1] == ':' ? path + 2 : path;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

bool CreateTemporary(const Directory& directory, const char* name, Temporary* temporary) {
  *temporary = Temporary();
  static wchar_t wide[kMaxPath];
  if (!WidenIn(directory, name, wide, kMaxPath)) return false;
  // Shared for reading only: it may be read back, but no other handle may
  // write it or remove it, so a cleanup's open of it fails while it lives.
  HANDLE handle = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetErrno(GetLastError());
    return false;
  }
  temporary->file = reinterpret_cast<FileHandle>(handle);
  temporary->held = temporary->file;
  AcquireSRWLockExclusive(&pendingLock);
  for (int slot = 0; slot < kTemporarySlots && temporary->pending < 0; ++slot) {
    if (pendingTemporaries[slot] != nullptr) continue;
    pendingTemporaries[slot] = handle;
    temporary->pending = slot;
  }
  ReleaseSRWLockExclusive(&pendingLock);
  return true;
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

bool RenameTemporary(const Directory& directory, const char*, Temporary* temporary,
                     const char* to) {
  static wchar_t wideTo[kMaxPath];
  if (!WidenIn(directory, to, wideTo, kMaxPath)) return false;
  HANDLE handle = reinterpret_cast<HANDLE>(temporary->held);
  // An interrupt meanwhile waits, and then finds it renamed or not.
  AcquireSRWLockExclusive(&pendingLock);
  bool renamed = MoveOver(handle, nullptr, wideTo);
  int error = errno;
  if (renamed) Unpend(temporary);
  ReleaseSRWLockExclusive(&pendingLock);
  if (!renamed) {
    errno = error;
    return false;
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
