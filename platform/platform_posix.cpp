// The platform layer on POSIX systems, Linux and the web build alike; what
// differs between them is in posix_system.h.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/system_error_text.h"
#include "platform/posix_system.h"

namespace platform {

namespace {

// The live temporaries, a few at a time, each set and cleared alike.
constexpr int kTemporarySlots = 4;
struct PendingTemporary {
  volatile sig_atomic_t set;
  int directory;
  char name[kMaxPath];
};
PendingTemporary pendingTemporaries[kTemporarySlots];

extern "C" void RemovePendingAndRaise(int signalNumber) {
  for (const PendingTemporary& pending : pendingTemporaries) {
    if (pending.set) unlinkat(pending.directory, pending.name, 0);
  }
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void TakeArguments(int*, char***) {}

void UseBinaryStandardStreams() {}

void ReportWriteFailuresAsErrors() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void ReportFileSizeLimitAsError() { std::signal(SIGXFSZ, SIG_IGN); }

void WriteStandardError(const char* message, size_t length) {
  WriteAll(STDERR_FILENO, reinterpret_cast<const unsigned char*>(message), length);
}

const char* SystemErrorText(int error) { return std::strerror(error); }

int StreamWriteError(int reported) { return reported != 0 ? reported : EIO; }

bool HasWindowOfItsOwn() { return false; }

bool StandardOutputIsConsole() { return false; }

bool WriteStandardOutputToConsole(const char*, size_t) { return false; }

std::FILE* OpenForReading(const char* path) { return std::fopen(path, "rb"); }

int CanSeek(std::FILE* file) {
  if (lseek(fileno(file), 0, SEEK_CUR) >= 0) return 1;
  return errno == ESPIPE ? 0 : -1;
}

bool SeekTo(std::FILE* file, int64_t offset) {
  static_assert(sizeof(off_t) == 8, "64-bit file offsets");
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t StreamSize(std::FILE* file) {
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
}

const char* TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp == nullptr || *tmp == '\0' ? "/tmp" : tmp;
}

std::FILE* OpenUnnamedTemporary(char* leftBehind, int size) {
  leftBehind[0] = '\0';
  const char* tmp = TemporaryDirectory();
  int fd = -1;
#ifdef O_TMPFILE
  // Nameless from the start: nothing to remove, whatever ends the process.
  fd = open(tmp, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    char name[kMaxPath];
    if (std::snprintf(name, sizeof name, "%s/zelvorin-input-XXXXXX", tmp) >=
        static_cast<int>(sizeof name)) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    fd = mkostemp(name, O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A copy that keeps its name would outlive the run: that is an error.
    if (unlink(name) != 0) {
      int error = errno;
      close(fd);
      std::snprintf(leftBehind, size, "%s", name);
      errno = error;
      return nullptr;
    }
  }
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return file;
}

void UseCurrentDirectory(Directory* directory) {
  directory->handle = AT_FDCWD;
  directory->prefix[0] = '\0';
}

namespace {

// directory's prefix for messages: path and a slash.
void SetPrefix(const char* path, Directory* directory) {
  size_t length = std::strlen(path);
  bool slash = length > 0 && path[length - 1] == '/';
  std::snprintf(directory->prefix, sizeof directory->prefix, "%s%s", path, slash ? "" : "/");
}

}  // namespace

bool OpenDirectory(const char* path, Directory* directory) {
  if (std::strlen(path) + 1 >= sizeof directory->prefix) {  // with the prefix's slash
    errno = ENAMETOOLONG;
    return false;
  }
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  directory->handle = fd;
  SetPrefix(path, directory);
  return true;
}

void CloseDirectory(Directory* directory) {
  if (directory->handle != AT_FDCWD) close(static_cast<int>(directory->handle));
  UseCurrentDirectory(directory);
}

bool IdentifyDirectory(const Directory& directory, FileId* id) {
  int handle = static_cast<int>(directory.handle);
  struct stat facts;
  if ((handle == AT_FDCWD ? stat(".", &facts) : fstat(handle, &facts)) != 0) return false;
  id->volume = static_cast<uint64_t>(facts.st_dev);
  id->file = static_cast<uint64_t>(facts.st_ino);
  id->links = static_cast<uint64_t>(facts.st_nlink);
  return true;
}

bool FlushDirectory(const Directory& directory) {
  int handle = static_cast<int>(directory.handle);
  if (handle != AT_FDCWD) return FlushDescriptor(handle) == 0;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool flushed = FlushDescriptor(fd) == 0;
  int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

bool ListNames(const Directory& directory, void (*visit)(const char* name, void* context),
               void* context) {
  int handle = static_cast<int>(directory.handle);
  int fd = handle == AT_FDCWD ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                              : fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);  // takes fd
  if (dir == nullptr) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  rewinddir(dir);  // the copy shares the original's position
  // readdir ends with nullptr both at the end and on an error: errno tells.
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    visit(entry->d_name, context);
  }
  int error = errno;
  closedir(dir);
  errno = error;
  return error == 0;
}

bool MakeDirectories(const char* path, Directory* directory) {
  char prefix[kMaxPath];
  size_t length = std::strlen(path);
  if (length + 1 >= sizeof prefix) {  // with the "/" of the message prefix
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(prefix, path, length + 1);
  // The first mkdir that fails tells why, as mkdir -p says it: the levels
  // under it fail only for want of it.
  int mkdirError = 0;
  for (size_t i = 1; i <= length; ++i) {
    if (prefix[i] != '/' && prefix[i] != '\0') continue;
    if (prefix[i - 1] == '/') continue;
    char kept = prefix[i];
    prefix[i] = '\0';
    if (mkdir(prefix, 0777) != 0 && errno != EEXIST && mkdirError == 0) mkdirError = errno;
    prefix[i] = kept;
  }
  if (OpenDirectory(path, directory)) return true;
  if (mkdirError != 0 && errno == ENOENT) errno = mkdirError;
  return false;
}

bool CouldMakeDirectories(const char* path) {
  char prefix[kMaxPath];
  size_t length = std::strlen(path);
  if (length == 0) {
    errno = ENOENT;  // as mkdir("") and open("") say
    return false;
  }
  if (length + 1 >= sizeof prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(prefix, path, length + 1);
  // From the whole path up to the nearest level that is there: below it
  // every level would be made.
  for (bool whole = true;; whole = false) {
    struct stat status;
    if (stat(prefix, &status) == 0) {
      if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      if (!whole) return access(prefix, W_OK | X_OK) == 0;
      int fd = open(prefix, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return false;
      close(fd);
      return true;
    }
    if (errno != ENOENT) return false;  // ENOTDIR: a file in the way
    size_t end = std::strlen(prefix);
    while (end > 0 && prefix[end - 1] == '/') --end;
    while (end > 0 && prefix[end - 1] != '/') --end;
    while (end > 1 && prefix[end - 1] == '/') --end;
    if (end == 0) return access(".", W_OK | X_OK) == 0;
    prefix[end] = '\0';
  }
}

bool NamesNothing(const char* path) {
  struct stat status;
  return lstat(path, &status) != 0 && errno == ENOENT;
}

bool QuoteForShell(const char* text, char* out, int size) {
  auto plain = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c >= 0x80 || std::strchr("@%+=:,./-_", c) != nullptr;
  };
  bool quoted = *text == '\0';
  for (const char* p = text; *p != '\0'; ++p) quoted = quoted || !plain(*p);
  int used = 0;
  auto put = [&](const char* piece) {
    for (; *piece != '\0'; ++piece) {
      if (used + 1 >= size) return false;
      out[used++] = *piece;
    }
    return true;
  };
  bool fits = !quoted || put("'");
  for (const char* p = text; fits && *p != '\0'; ++p) {
    const char one[2] = {*p, '\0'};
    fits = put(*p == '\'' ? "'\\''" : one);
  }
  fits = fits && (!quoted || put("'"));
  if (size > 0) out[fits ? used : 0] = '\0';
  return fits;
}

bool SameFile(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool IdentifyFile(const char* path, FileId* id) {
  struct stat facts;
  if (stat(path, &facts) != 0) return false;
  id->volume = static_cast<uint64_t>(facts.st_dev);
  id->file = static_cast<uint64_t>(facts.st_ino);
  id->links = static_cast<uint64_t>(facts.st_nlink);
  return true;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

int CompareNames(const char* a, const char* b) { return std::strcmp(a, b); }

bool WriteAll(FileHandle file, const unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(static_cast<int>(file), data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool CloseFile(FileHandle file) { return close(static_cast<int>(file)) == 0; }

bool WriteAllAt(FileHandle file, int64_t offset, const unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t written = pwrite(static_cast<int>(file), data, length, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    offset += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

namespace {

// Copies bytes [from, to) of in to the same offsets plus shift of out: by
// the file system until it cannot (*plain then), else by plain reads and
// writes.
bool CopyRange(int in, off_t from, off_t to, int out, off_t shift, bool* plain) {
  static unsigned char chunk[64 * 1024];
  while (from < to) {
    size_t want = static_cast<size_t>(to - from < (1 << 30) ? to - from : (1 << 30));
    if (!*plain) {
      off_t inOffset = from, outOffset = from + shift;
      ssize_t copied = CopyByFileSystem(in, &inOffset, out, &outOffset, want);
      if (copied > 0) {
        from += copied;
        continue;
      }
      if (copied < 0 && errno == EINTR) continue;
      // Another file system, an old kernel, a file system or file that
      // cannot: the plain copy does the same.
      if (copied == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
          errno == EOPNOTSUPP) {
        *plain = true;
        continue;
      }
      return false;
    }
    if (want > sizeof chunk) want = sizeof chunk;
    ssize_t got = pread(in, chunk, want, from);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;  // shorter than it was a moment ago
      return false;
    }
    if (!WriteAllAt(out, from + shift, chunk, static_cast<size_t>(got))) return false;
    from += got;
  }
  return true;
}

// Copies the data extents of in (all of it where the system cannot find
// them) to out at shift, and gives out its length.
bool CopyExtents(int in, int out, off_t shift) {
  off_t end = lseek(in, 0, SEEK_END);
  if (end < 0) return false;
  bool plain = false;
  for (off_t at = 0; at < end;) {
    off_t data, hole;
    if (!NextDataExtent(in, at, end, &data, &hole)) break;  // only a hole is left
    if (!CopyRange(in, data, hole, out, shift, &plain)) return false;
    at = hole;
  }
  return ftruncate(out, shift + end) == 0 && lseek(out, shift + end, SEEK_SET) >= 0;
}

}  // namespace

bool AppendFileData(std::FILE* source, FileHandle file) {
  // What the stream holds unwritten is part of the file.
  if (std::fflush(source) != 0) return false;
  int in = fileno(source);
  int out = static_cast<int>(file);
  off_t position = lseek(in, 0, SEEK_CUR);
  if (position < 0) return errno == ESPIPE && AppendStream(source, file);
  off_t shift = lseek(out, 0, SEEK_CUR);
  if (shift < 0) return false;
  bool copied = CopyExtents(in, out, shift);
  int error = errno;
  // The stream reads on from where it was.
  lseek(in, position, SEEK_SET);
  errno = error;
  return copied;
}

bool ReplaceName(const Directory& directory, const char* from, const char* to) {
  int fd = static_cast<int>(directory.handle);
  return renameat(fd, from, fd, to) == 0;
}

void InjectRenameError(unsigned long) {}  // a rename here has one form

bool RemoveName(const Directory& directory, const char* name) {
  return unlinkat(static_cast<int>(directory.handle), name, 0) == 0;
}

long ProcessId() { return static_cast<long>(getpid()); }

bool CreateTemporary(const Directory& directory, const char* name, Temporary* temporary) {
  *temporary = Temporary();
  int slot = 0;
  while (slot < kTemporarySlots && pendingTemporaries[slot].set) ++slot;
  // An interrupt comes before the file is there or after it is pending.
  sigset_t interrupts, before;
  sigemptyset(&interrupts);
  for (int signalNumber : kInterrupts) sigaddset(&interrupts, signalNumber);
  sigprocmask(SIG_BLOCK, &interrupts, &before);
  int dir = static_cast<int>(directory.handle);
  int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0 && slot < kTemporarySlots) {
    PendingTemporary& pending = pendingTemporaries[slot];
    std::snprintf(pending.name, sizeof pending.name, "%s", name);
    pending.directory = dir;
    pending.set = 1;
    temporary->pending = slot;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return false;
  temporary->file = fd;
  int held = HoldDescription(fd);
  if (held >= 0) {
    temporary->held = held;
    return true;
  }
  // Where there are no such locks, the writer goes on without: no cleanup
  // then takes any temporary for abandoned.
  if (errno == ENOLCK) return true;
  RemoveTemporary(directory, name, temporary);
  return false;
}

bool FlushTemporary(const Temporary& temporary) {
  int fd = static_cast<int>(temporary.file != kNoFile ? temporary.file : temporary.held);
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  return FlushDescriptor(fd) == 0;
}

bool EndWrites(Temporary* temporary) {
  int fd = static_cast<int>(temporary->file);
  temporary->file = kNoFile;
  return fd < 0 || close(fd) == 0;
}

namespace {

// Lets go of what is still open of the temporary; its name is gone.
void LetGo(Temporary* temporary) {
  if (temporary->pending >= 0) pendingTemporaries[temporary->pending].set = 0;
  if (temporary->file != kNoFile) close(static_cast<int>(temporary->file));
  if (temporary->held >= 0) close(static_cast<int>(temporary->held));
  *temporary = Temporary();
}

}  // namespace

bool RenameTemporary(const Directory& directory, const char* name, Temporary* temporary,
                     const char* to, bool, int* unflushed) {
  if (unflushed != nullptr) *unflushed = 0;  // a rename is made durable by FlushDirectory
  if (!ReplaceName(directory, name, to)) return false;
  LetGo(temporary);
  return true;
}

void RemoveTemporary(const Directory& directory, const char* name, Temporary* temporary) {
  int error = errno;
  RemoveName(directory, name);
  LetGo(temporary);
  errno = error;
}

FileHandle OpenLeftover(const Directory& directory, const char* name) {
  return openat(static_cast<int>(directory.handle), name,
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool DescribeLeftover(FileHandle leftover, LeftoverFacts* facts) {
  struct stat info;
  struct timespec now;
  if (fstat(static_cast<int>(leftover), &info) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
    return false;
  facts->regular = S_ISREG(info.st_mode);
  facts->ownedByUser = info.st_uid == geteuid();
  int64_t nanoseconds = (int64_t{now.tv_sec} - info.st_mtim.tv_sec) * 1000000000 +
                        (now.tv_nsec - info.st_mtim.tv_nsec);
  facts->secondsUnchanged = nanoseconds >= 0 ? nanoseconds / 1000000000
                                             : -1 - (-nanoseconds - 1) / 1000000000;
  return true;
}

bool RemoveLeftover(const Directory& directory, const char* name, FileHandle leftover) {
  int dir = static_cast<int>(directory.handle);
  int fd = static_cast<int>(leftover);
  struct stat opened, named;
  bool removed = false;
  if (fstat(fd, &opened) == 0 && fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0) {
    // Another file put under the name since it was opened stays.
    if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
      removed = unlinkat(dir, name, 0) == 0;
    } else {
      errno = ESTALE;
    }
  }
  int error = errno;
  close(fd);
  errno = error;
  return removed;
}

void CloseLeftover(FileHandle leftover) { close(static_cast<int>(leftover)); }

void RemoveOnInterrupt() { CatchInterrupts(RemovePendingAndRaise); }

namespace {

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISLNK(mode)) return EntryKind::kSymbolicLink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace

bool OpenEntry(const Directory& directory, const char* name, Entry* entry) {
  int dir = static_cast<int>(directory.handle);
  entry->handle = kNoFile;
  entry->size = 0;
  entry->owner = -1;
  entry->foreignOwner = false;
  // A look at the name first, so that no device or FIFO is ever opened;
  // what counts is the open file's own status below.
  struct stat named;
  if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  entry->kind = KindOf(named.st_mode);
  if (entry->kind != EntryKind::kRegular) return true;
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ELOOP) return false;
    entry->kind = EntryKind::kSymbolicLink;  // swapped in since the look
    return true;
  }
  struct stat opened, parent;
  bool known = fstat(fd, &opened) == 0 &&
               (dir == AT_FDCWD ? stat(".", &parent) : fstat(dir, &parent)) == 0;
  if (!known) {
    int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  entry->kind = KindOf(opened.st_mode);
  if (entry->kind != EntryKind::kRegular) {
    close(fd);
    return true;
  }
  entry->handle = fd;
  entry->size = static_cast<int64_t>(opened.st_size);
  entry->owner = static_cast<long>(opened.st_uid);
  entry->foreignOwner = opened.st_uid != geteuid() && opened.st_uid != parent.st_uid;
  return true;
}

namespace {

FileKind ReplacedKind(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::kDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

}  // namespace

bool DescribeReplaced(const Directory& directory, const char* name, ReplacedFile* facts) {
  *facts = ReplacedFile{FileKind::kNothing, false, false};
  int dir = static_cast<int>(directory.handle);
  struct stat named, given;
  if (fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  facts->link = S_ISLNK(named.st_mode);
  if (!facts->link) {
    given = named;
  } else if (fstatat(dir, name, &given, 0) != 0) {
    // A link that gives no file is replaced as a name.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
  }
  facts->kind = ReplacedKind(given.st_mode);
  struct stat null;
  facts->nullDevice = S_ISCHR(given.st_mode) && stat("/dev/null", &null) == 0 &&
                      S_ISCHR(null.st_mode) && given.st_rdev == null.st_rdev;
  return true;
}

int64_t ReadFromFile(FileHandle file, unsigned char* data, size_t length) {
  for (;;) {
    ssize_t got = read(static_cast<int>(file), data, length);
    if (got >= 0) return static_cast<int64_t>(got);
    if (errno != EINTR) return -1;
  }
}

}  // namespace platform
