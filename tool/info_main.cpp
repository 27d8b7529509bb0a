// zelvorin-info CONTAINER: lists the images and tracks of a D88 container
// and checks whether its first image holds every sector zelvorin reads.
// Exit status 0 if it does, 2 if something is missing or short, 1 on a
// usage, open or output failure. Writes no file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diskimage/disk_image.h"
#include "tool/info_report.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("Usage: zelvorin-info [d88file]\n", stderr);
    return 1;
  }
  static DiskImage image;
  if (!image.Open(argv[1])) {
    std::fprintf(stderr, "zelvorin-info: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  if (image.GetImageCount() == 0) std::printf("no image: the container holds no complete header\n");
  for (int i = 0; i < image.GetImageCount(); ++i) ListImage(image, i, stdout);
  bool complete = CheckExtraction(image, stdout);
  std::printf("%s\n", complete ? "result: image 0 holds every sector zelvorin reads"
                               : "result: sectors that zelvorin reads are missing or short");

  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "zelvorin-info: cannot write standard output: %s\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  return complete ? 0 : 2;
}
