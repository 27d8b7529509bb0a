// A write(2) that finishes what it starts.
#ifndef ZELVORIN_TOOL_WRITE_ALL_H_
#define ZELVORIN_TOOL_WRITE_ALL_H_

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Writes all length bytes of data to fd, going on after a short write or an
// interruption; false with errno set if a write fails.
inline bool WriteAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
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

#endif  // ZELVORIN_TOOL_WRITE_ALL_H_
