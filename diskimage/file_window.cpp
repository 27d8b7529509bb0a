/*
 * Serves reads at a cursor from one window of the file. ReadThroughFile copies what the window
 * holds and calls Refill when the byte at the cursor is missing. Refill chooses the window's start
 * and size, reads it and applies the overlay to the new bytes. NoteError keeps the first failure
 * until Close, which Open and Adopt run before taking a new stream.
 */
#include "diskimage/file_window.h"

#include <cerrno>
#include <cstring>

#include "diskimage/disk_image.h"
#include "platform/platform.h"

bool FileWindow::Open(const char* path) {
  Close();  // first, so that errno is the open's
  return Adopt(platform::OpenForReading(path));
}

bool FileWindow::Adopt(std::FILE* file) {
  Close();
  file_ = file;
  if (file_ == nullptr) return false;
  // The window is the buffer; a stdio buffer as well would only copy twice.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void FileWindow::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  cursor_ = anchor_ = windowStart_ = lastSkip_ = 0;
  windowLength_ = 0;
  windowReachesEnd_ = false;
  readErrno_ = 0;
}

int FileWindow::ReadThroughFile(unsigned char* out, int length) {
  int copied = 0;
  // 200000 bytes from offset 0 take three full windows (196608 bytes) and 3392 bytes of a fourth.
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
  if (file_ == nullptr || cursor_ < 0) return false;
  // A window that reached the end holds every byte from its start on.
  if (windowReachesEnd_ && cursor_ >= windowStart_) return false;

  // The half-window limit leaves at least 32768 bytes of a full window from the cursor on.
  bool anchorInReach = anchor_ <= cursor_ && cursor_ - anchor_ <= kWindowSize / 2;
  int64_t start = anchorInReach ? anchor_ : cursor_;
  int size = kWindowSize;
  if (!anchorInReach && lastSkip_ >= kFarSkip) {
    size = wanted < kSmallRead ? kSmallRead : wanted < kWindowSize ? wanted : kWindowSize;
  }
  windowStart_ = start;
  // Emptied before the seek, so a failure leaves no old bytes filed under the new start.
  windowLength_ = 0;
  windowReachesEnd_ = false;
  errno = 0;
  if (!platform::SeekTo(file_, start)) {
    NoteError();
    return false;
  }
  size_t got = std::fread(window_, 1, static_cast<size_t>(size), file_);
  if (std::ferror(file_)) {
    NoteError();
  } else if (got < static_cast<size_t>(size)) {
    windowReachesEnd_ = true;
  }
  std::clearerr(file_);
  windowLength_ = static_cast<int>(got);
  if (overlay_ != nullptr && got > 0) overlay_->apply(overlay_->context, start, window_, windowLength_);
  // False when the file ends between the anchor and the cursor, even though bytes were read.
  return cursor_ < windowStart_ + windowLength_;
}

void FileWindow::NoteError() {
  if (readErrno_ == 0) readErrno_ = errno != 0 ? errno : EIO;
}
