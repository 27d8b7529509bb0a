#include "info/info_dat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/container_input.h"
#include "common/range_digests.h"
#include "common/standard_output.h"
#include "common/text_writer.h"
#include "info/datafile.h"
#include "platform/digests.h"
#include "platform/platform.h"

namespace {

int order[kMaxDatContainers];
unsigned char chunk[64 * 1024];
platform::Digests digests;

// A path for a message: "standard input" for "-", and the bytes that a
// datafile refuses as \xNN.
class ShownPath {
 public:
  explicit ShownPath(const char* path) : writer_(text_, sizeof text_) {
    if (std::strcmp(path, "-") == 0) {
      writer_.Add("standard input");
    } else {
      AddShownName(&writer_, path);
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
  AddShownName(&shower, game);
  platform::PrintError("zelvorin-info: --dat: %s and %s have one game name, %s\n",
                       ShownPath(paths[first]).Text(), ShownPath(paths[later]).Text(), shown);
}

// The game of the container at path, written once it has been read whole;
// false if it could not be opened or read.
bool WriteGame(DiskImage& image, const char* path) {
  InputFailure failure;
  if (!OpenContainer(image, path, &failure)) {
    int error = errno;
    std::fflush(stdout);  // keep the order of both streams on a terminal
    errno = error;
    ReportOpenFailure("zelvorin-info", path, failure);
    return false;
  }
  platform::DigestText text;
  bool started = digests.Start(platform::DigestSet::kCatalogue);
  int64_t size = started ? AddContainerRange(image, 0, -1, &digests, chunk, sizeof chunk) : 0;
  int readError = image.GetReadError();
  bool finished = started && digests.Finish(&text);
  image.Open(nullptr);
  if (readError != 0 || !finished) {
    std::fflush(stdout);  // keep the order of both streams on a terminal
    if (readError != 0) {
      platform::PrintError("zelvorin-info: cannot read %s: %s\n", ShownInputName(path),
                           std::strerror(readError));
    } else {
      platform::PrintError("zelvorin-info: --dat: the digest library failed on %s\n",
                           ShownInputName(path));
    }
    return false;
  }
  WriteDatGame(stdout, path, size, text);
  return true;
}

}  // namespace

int WriteDatafile(DiskImage& image, char** paths, int count, const char* version) {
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
  for (int i = 0; i < count; ++i) complete = WriteGame(image, paths[i]) && complete;
  WriteDatEnd(stdout);
  return complete ? 0 : 1;
}
