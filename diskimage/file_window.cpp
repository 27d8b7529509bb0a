/*
 * Serves reads at a moving cursor from a window of bytes kept in memory. ReadThroughFile copies
 * what the window holds and calls Refill whenever the cursor lies outside it; Refill picks the
 * start and size of the next window and fetches it with WindowSource::ReadAt. Opening or adopting
 * a source closes the previous one first, which also empties the window, so bytes of the old
 * source are not served for the new.
 */
#include "diskimage/file_window.h"

#include <cerrno>
#include <cstring>

#include "diskimage/disk_image.h"
#include "platform/platform.h"

bool WindowSource::Adopt(std::FILE* stream) {
  Close();
  file_ = stream;
  if (file_ == nullptr) return false;
  // The window is the buffer; a stdio buffer as well would only copy twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void WindowSource::UseBytes(const unsigned char* bytes, int64_t size) {
  Close();
  // Empty bytes are still a file: an open one of no byte.
  static const unsigned char kNone[1] = {};
  bytes_ = bytes != nullptr && size > 0 ? bytes : kNone;
  size_ = size > 0 ? size : 0;
}

void WindowSource::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  bytes_ = nullptr;
  size_ = 0;
}

int WindowSource::ReadAt(int64_t position, unsigned char* out, int size, int* error) {
  *error = 0;
  if (bytes_ != nullptr) {
    if (position < 0) {
      *error = EINVAL;
      return 0;
    }
    if (position >= size_) return 0;
    // Compared in 64 bits, so the cast happens only when the remainder is below size: 10 bytes
    // left for a size of 20 gives 10.
    int take = size_ - position < size ? static_cast<int>(size_ - position) : size;
    std::memcpy(out, bytes_ + position, static_cast<size_t>(take));
    return take;
  }
  errno = 0;
  if (!platform::SeekTo(file_, position)) {
    *error = errno != 0 ? errno : EIO;
    return 0;
  }
  size_t got = std::fread(out, 1, static_cast<size_t>(size), file_);
  if (std::ferror(file_)) *error = errno != 0 ? errno : EIO;
  // The stream's error flag is sticky; left set, it would make the next successful read look
  // failed.
  std::clearerr(file_);
  return static_cast<int>(got);
}

bool FileWindow::Open(const char* path) {
  Close();  // first, so that errno is the open's
  return Adopt(platform::OpenForReading(path));
}

bool FileWindow::Adopt(std::FILE* file) {
  Close();
  return source_.Adopt(file);
}

void FileWindow::AdoptBytes(const unsigned char* bytes, int64_t size) {
  Close();
  source_.UseBytes(bytes, size);
}

// The overlay stays set and applies to whatever is opened next.
void FileWindow::Close() {
  source_.Close();
  cursor_ = anchor_ = windowStart_ = lastSkip_ = 0;
  windowLength_ = 0;
  windowReachesEnd_ = false;
  readErrno_ = 0;
}

int FileWindow::ReadThroughFile(unsigned char* out, int length) {
  int copied = 0;
  while (copied < length) {
    bool inWindow = cursor_ >= windowStart_ && cursor_ < windowStart_ + windowLength_;
    if (!inWindow && !Refill(length - copied)) break;
    int64_t available = windowStart_ + windowLength_ - cursor_;
    int take = length - copied;
    if (available < take) take = static_cast<int>(available);
    std::memcpy(out + copied, window_ + (cursor_ - windowStart_), take);
    copied += take;
    cursor_ += take;
  }
  return copied;
}

bool FileWindow::Refill(int wanted) {
  if (!source_.IsOpen() || cursor_ < 0) return false;
  // A window that reached the end holds every byte from its start on.
  if (windowReachesEnd_ && cursor_ >= windowStart_) return false;

  // Half a window at most, so a full window from the anchor still holds 32,768 bytes from the
  // cursor on.
  bool anchorInReach = anchor_ <= cursor_ && cursor_ - anchor_ <= kWindowSize / 2;
  int64_t start = anchorInReach ? anchor_ : cursor_;
  int size = kWindowSize;
  if (!anchorInReach && lastSkip_ >= kFarSkip) {
    // 16 wanted bytes read 512, 2,000 read 2,000 and 100,000 read 65,536.
    size = wanted < kSmallRead ? kSmallRead : wanted < kWindowSize ? wanted : kWindowSize;
  }
  windowStart_ = start;
  windowLength_ = 0;
  windowReachesEnd_ = false;
  int error = 0;
  int got = source_.ReadAt(start, window_, size, &error);
  if (error != 0) {
    NoteError(error);
  } else if (got < size) {
    windowReachesEnd_ = true;
  }
  windowLength_ = got;
  if (overlay_ != nullptr && got > 0) overlay_->apply(overlay_->context, start, window_, windowLength_);
  // Bytes may arrive yet stop before the cursor: with anchor 90, cursor 105 and a 100-byte file,
  // the window ends at 100.
  return cursor_ < windowStart_ + windowLength_;
}

void FileWindow::NoteError(int error) {
  if (readErrno_ == 0) readErrno_ = error;
}
