/*
 * Fills the disk buffer from a stream, probing one byte further only when it came full.
 */
#include "convert/raw_input.h"

#include <cerrno>
#include <cstring>

bool ReadRawDisk(std::FILE* stream, RawDisk* raw) {
  errno = 0;
  size_t got = std::fread(raw->bytes, 1, sizeof raw->bytes, stream);
  std::memset(raw->bytes + got, 0, sizeof raw->bytes - got);
  raw->length = static_cast<int>(got);
  unsigned char past;
  raw->longer = got == sizeof raw->bytes && std::fread(&past, 1, 1, stream) == 1;
  if (!std::ferror(stream)) return true;
  // fread need not set errno, so EIO stands in.
  if (errno == 0) errno = EIO;
  return false;
}
