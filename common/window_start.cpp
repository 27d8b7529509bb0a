#include "common/window_start.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/command_line.h"
#include "common/shown_name.h"
#include "common/translation.h"
#include "diskimage/raw_layout.h"

namespace {

char kHelpOption[] = "--help";

void WaitForEnterOnExit() { WaitForEnter(stdin); }

// Whether every argument after the program's name is a container, as
// IsSinglePath judges a lone one: what Explorer gives for files dropped.
bool AllContainers(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    char* alone[] = {argv[0], argv[i], nullptr};
    if (!IsSinglePath(2, alone)) return false;
  }
  return true;
}

// Where path's name starts: after its last '\', '/' or drive's ':'.
const char* NameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

}  // namespace

const char* const kGreeting = TrNoop(
    "Drag a disk image onto zelvorin.exe to extract it into a folder beside it; for the "
    "options, run zelvorin --help in a console\n");

void WaitForEnter(std::FILE* in, const Translator& words) {
  std::fflush(stdout);
  platform::PrintError("%s", words.Translate("Press Enter to close this window."));
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

bool FolderBeside(const char* container, char* folder, int size) {
  const char* name = NameOf(container);
  const char* dot = std::strrchr(name, '.');
  int length = static_cast<int>(std::strlen(container));
  const char* suffix = "";
  if (dot != nullptr && dot > name) {
    length = static_cast<int>(dot - container);
  } else {
    suffix = "_files";
  }
  int written = std::snprintf(folder, size, "%.*s%s", length, container, suffix);
  return written >= 0 && written < size;
}

void PlanWindowStart(bool ownWindow, const char* noPause, int argc, char** argv, bool extractBeside,
                     WindowStart* start) {
  start->wait = ownWindow && noPause == nullptr;
  start->kind = StartKind::kAsGiven;
  start->argc = argc;
  start->argv = argv;
  if (!start->wait || argc < 1) return;
  if (argc == 1 && extractBeside) {
    start->kind = StartKind::kGreeting;
  } else if (argc == 1) {
    start->arguments[0] = argv[0];
    start->arguments[1] = kHelpOption;
    start->arguments[2] = nullptr;
    start->argc = 2;
    start->argv = start->arguments;
  } else if (extractBeside && AllContainers(argc, argv)) {
    start->kind = StartKind::kDrop;
  }
}

const WindowStart& PrepareWindowStart(int* argc, char*** argv, bool extractBeside) {
  static WindowStart start;
  PlanWindowStart(platform::HasWindowOfItsOwn(), std::getenv("ZELVORIN_NO_PAUSE"), *argc, *argv,
                  extractBeside, &start);
  *argc = start.argc;
  *argv = start.argv;
  if (start.wait) std::atexit(WaitForEnterOnExit);
  return start;
}

ContainerForm DropForm(const char* container, int64_t size) {
  const char* name = NameOf(container);
  size_t length = std::strlen(name);
  bool named2d = length > 3 && name[length - 3] == '.' && name[length - 2] == '2' &&
                 (name[length - 1] == 'd' || name[length - 1] == 'D');
  return named2d && size == raw::kDiskSize ? ContainerForm::kRaw : ContainerForm::kD88;
}

namespace {

// The folders this drop has put files in, each with the container whose
// files it holds, their names kept in one pool: room for the longest
// command line Windows passes, and for a number added to every folder.
constexpr int kMaxDrops = 16384;
constexpr int kPoolBytes = 3 * 32768 + 16 * kMaxDrops;

struct DropFolder {
  const char* folder;
  const char* container;
};

class DropFolders {
 public:
  void Clear() {
    count_ = 0;
    used_ = 0;
  }

  // The first of them that is named folder, or nullptr.
  const DropFolder* Find(const char* folder) const {
    for (int i = 0; i < count_; ++i) {
      if (platform::CompareNames(folders_[i].folder, folder) == 0) return &folders_[i];
    }
    return nullptr;
  }

  // Whether Take has room for folder.
  bool HasRoomFor(const char* folder) const {
    return count_ < kMaxDrops && static_cast<int>(std::strlen(folder)) < kPoolBytes - used_;
  }

  // Notes folder as holding container's files, if HasRoomFor it.
  void Take(const char* folder, const char* container) {
    if (!HasRoomFor(folder)) return;
    int length = static_cast<int>(std::strlen(folder)) + 1;
    std::memcpy(pool_ + used_, folder, length);
    folders_[count_++] = {pool_ + used_, container};
    used_ += length;
  }

 private:
  DropFolder folders_[kMaxDrops];
  int count_ = 0;
  char pool_[kPoolBytes];
  int used_ = 0;
};

DropFolders dropFolders;

// Writes a line on standard error: a whole sentence of the catalog, its
// names already shown (ShownName). Its own buffer, as a line may name four
// names, each near the longest and every byte escaped. A console shows at
// most 16 KiB of one write as text, so a longer line goes in pieces, each
// ending where a character ends.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  static char line[4 * (4 * platform::kMaxPath + 1) + 1024];  // four ShownNames' longest
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  if (length >= static_cast<int>(sizeof line)) length = sizeof line - 1;
  constexpr int kPieceBytes = 16 * 1024;
  for (int at = 0; at < length;) {
    int piece = length - at < kPieceBytes ? length - at : kPieceBytes;
    int whole = piece;
    while (at + whole < length && whole > 0 &&
           (static_cast<unsigned char>(line[at + whole]) & 0xC0) == 0x80)
      --whole;
    if (whole > 0) piece = whole;  // else no character ends within it: as it is
    platform::WriteStandardError(line + at, static_cast<size_t>(piece));
    at += piece;
  }
}

// The folder for container in this drop: FolderBeside's, or that with
// " (N)" added if it holds another container's files already (clash tells
// whose: a copy of that entry). False if it does not fit size.
bool ChooseFolder(const char* container, char* folder, int size, DropFolder* clash) {
  *clash = {nullptr, nullptr};
  if (!FolderBeside(container, folder, size)) return false;
  const DropFolder* taken = dropFolders.Find(folder);
  if (taken == nullptr) return true;
  *clash = *taken;
  char beside[platform::kMaxPath];
  std::snprintf(beside, sizeof beside, "%s", folder);  // it fits, as folder does
  for (int n = 2;; ++n) {
    int written = std::snprintf(folder, size, "%s (%d)", beside, n);
    if (written < 0 || written >= size) return false;
    if (dropFolders.Find(folder) == nullptr) return true;
  }
}

}  // namespace

int ExtractDrops(int count, char** containers, const DropExtraction& extraction,
                 const Translator& words) {
  dropFolders.Clear();
  bool allExtracted = true;
  for (int i = 0; i < count; ++i) {
    const char* container = containers[i];
    const char* name = NameOf(container);
    char folder[platform::kMaxPath];
    DropFolder clash;
    const char* refusal = nullptr;
    if (!ChooseFolder(container, folder, sizeof folder, &clash)) {
      refusal = words.Translate(
          "zelvorin: cannot extract %s: a folder beside it would have too long a name\n");
    } else if (!dropFolders.HasRoomFor(folder)) {
      // More than Windows passes.
      refusal = words.Translate("zelvorin: cannot extract %s: too many disks are dropped at once\n");
    }
    if (refusal != nullptr) {
      Say(refusal, ShownName(container).text());
      allExtracted = false;
      continue;
    }
    DropResult result = extraction.extract(container, folder, extraction.context);
    bool written = result.outcome == DropOutcome::kExtracted;
    bool tried = written || result.outcome == DropOutcome::kNotWritten;
    allExtracted = allExtracted && written;
    if (tried) dropFolders.Take(folder, container);
    const unsigned long files = result.files > 0 ? static_cast<unsigned long>(result.files) : 0;
    if (written && clash.folder != nullptr) {
      // TRANSLATORS: "game.2d: 11 files written into C:\Disks\game (2);
      // C:\Disks\game holds those of game.d88": a second disk of one name.
      Say(words.TranslatePlural("%s: %lu file written into %s; %s holds those of %s\n",
                                "%s: %lu files written into %s; %s holds those of %s\n", files),
          ShownName(name).text(), files, ShownName(folder).text(), ShownName(clash.folder).text(),
          ShownName(NameOf(clash.container)).text());
    } else if (written) {
      // TRANSLATORS: "game.d88: 14 files written into C:\Disks\game".
      Say(words.TranslatePlural("%s: %lu file written into %s\n", "%s: %lu files written into %s\n",
                                files),
          ShownName(name).text(), files, ShownName(folder).text());
    } else if (tried) {
      Say(words.Translate("%s: not every file could be written into %s\n"), ShownName(name).text(),
          ShownName(folder).text());
    }
    if (result.outcome == DropOutcome::kNoDisk) {
      Say(words.Translate("zelvorin: %s holds none of the sectors zelvorin reads: it is not a D88 "
                          "disk image of this kind; nothing written\n"),
          ShownName(container).text());
    } else if (result.outcome == DropOutcome::kNoDiskOfRawSize) {
      Say(words.Translate("zelvorin: %s holds none of the sectors zelvorin reads: it is not a D88 "
                          "disk image of this kind; nothing written (at 327,680 bytes it may be a "
                          "raw 2D image, which is read as one when its name ends in .2d)\n"),
          ShownName(container).text());
    }
    if (tried && extraction.warn != nullptr) extraction.warn(extraction.context);
  }
  return allExtracted ? 0 : 1;
}
