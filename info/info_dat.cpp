#include "info/info_dat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/container_input.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "info/datafile.h"
#include "platform/digests.h"
#include "platform/platform.h"

namespace {

int order[kMaxDatContainers];
unsigned char chunk[128 * 1024];
platform::Digests digests;

// A path for a message: "standard input" for "-", and the bytes that a
// datafile refuses as \xNN.
class ShownPath {
 public:
  explicit ShownPath(const char* path) : writer_(text_, sizeof text_) {
    if (std::strcmp(path, "-") == 0) {
      writer_.Add("standard input");
    } else if (path[0] == '\0') {
      writer_.Add("an empty name");
    } else {
      AddShownDatName(&writer_, path);
    }
  }
  const char* Text() const { return text_; }

 private:
  char text_[4 * platform::kMaxPath];
  TextWriter writer_;
};

// Says why the name of path is refused; false if it is not.
bool RefuseName(const char* path) {
  static const char* const kWhy[] = {
      nullptr,  // NameFault::kNone
      "names no file",
      "has a name that is not UTF-8",
      "has a name with a control character",
      "has a name with U+FFFE or U+FFFF",
  };
  const char* why = kWhy[static_cast<int>(CheckName(NamesOf(path).rom))];
  if (why == nullptr) return false;
  platform::PrintError("zelvorin-info: --dat: %s %s\n", ShownPath(path).Text(), why);
  return true;
}

void RefuseDuplicate(int first, int later, void* context) {
  char** paths = static_cast<char**>(context);
  DatNames names = NamesOf(paths[later]);
  static char game[platform::kMaxPath], shown[4 * platform::kMaxPath];
  TextWriter(game, sizeof game).Add("%.*s", names.gameLength, names.rom);
  TextWriter shower(shown, sizeof shown);
  AddShownDatName(&shower, game);
  platform::PrintError("zelvorin-info: --dat: %s and %s have one game name, %s\n",
                       ShownPath(paths[first]).Text(), ShownPath(paths[later]).Text(), shown);
}

// Adds the whole of in to digests in one pass; its size, or -1 with errno
// set if a read failed, *first telling whether it was the first.
int64_t Digest(std::FILE* in, bool* first) {
  int64_t size = 0;
  *first = true;
  for (;;) {
    errno = 0;
    size_t got = std::fread(chunk, 1, sizeof chunk, in);
    if (std::ferror(in)) {
      if (errno == 0) errno = EIO;
      return -1;
    }
    digests.Add(chunk, got);
    size += static_cast<int64_t>(got);
    *first = false;
    if (got < sizeof chunk) return size;
  }
}

// Says that path cannot be opened or read (what), for error; false.
bool Fail(const char* what, const char* path, int error) {
  std::fflush(stdout);  // keep the order of both streams on a terminal
  platform::PrintError("zelvorin-info: %s %s: %s\n", what, ShownInput(path).text(),
                       platform::ErrorText(error));
  return false;
}

// The game of the container at path, written once it has been read whole;
// false if it could not be opened or read.
bool WriteGame(const char* path) {
  std::FILE* in =
      std::strcmp(path, "-") == 0 ? platform::OpenStandardInput() : platform::OpenForReading(path);
  if (in == nullptr) return Fail("cannot open", path, errno);
  // Read directly into the chunk: a stdio buffer would only copy twice.
  std::setvbuf(in, nullptr, _IONBF, 0);
  platform::DigestText text;
  bool started = digests.Start(platform::DigestSet::kCatalogue);
  bool first = false;
  int64_t size = started ? Digest(in, &first) : 0;
  int error = errno;
  bool finished = size >= 0 && started && digests.Finish(&text);
  std::fclose(in);
  // A directory opens on POSIX and fails at its first read: it cannot be
  // opened, as the other reports say.
  if (size < 0) return Fail(first ? "cannot open" : "cannot read", path, error);
  if (!finished) {
    std::fflush(stdout);
    platform::PrintError("zelvorin-info: --dat: the digest library failed on %s\n",
                         ShownInput(path).text());
    return false;
  }
  WriteDatGame(stdout, path, size, text);
  return true;
}

}  // namespace

int WriteDatafile(char** paths, int count, const char* version) {
  if (count > kMaxDatContainers) {
    platform::PrintError("zelvorin-info: --dat: %d containers; one datafile takes at most %d\n",
                         count, kMaxDatContainers);
    return 1;
  }
  bool refused = false;
  for (int i = 0; i < count; ++i) refused = RefuseName(paths[i]) || refused;
  // Everything wrong is said at once, so that one run shows it all.
  if (FindDuplicateGames(paths, count, order, RefuseDuplicate, paths) > 0) refused = true;
  if (refused) return 1;

  WriteDatHeader(stdout, version);
  bool complete = true;
  for (int i = 0; i < count; ++i) complete = WriteGame(paths[i]) && complete;
  WriteDatEnd(stdout);
  return complete ? 0 : 1;
}
