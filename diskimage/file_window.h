// Reads a file through one fixed-size window held inside the object, so that
// the many small header reads of a sector lookup cost no system call each.
// The file is a stream, or bytes in memory read as a file of those bytes
// (so that the tests and the fuzzers read a container without writing one).
//
// The interface is a cursor: Seek to an absolute offset, Skip forward, Read.
// Seeking only moves the cursor; the file is touched when a Read needs bytes
// the window does not hold. A window that has to move starts at the last
// Seek target when that lies a little behind the cursor, so that lookups
// which keep returning to one track's start do not refill it every time.
// After a long Skip the reader is jumping over data it does not want, so
// the window is refilled with only the bytes asked for (at least
// kSmallRead): reads then cost what they read when records lie far apart.
// Nothing is allocated: the stream is unbuffered and the window is the
// object's own array. Positions are 64-bit on every system.
#ifndef ZELVORIN_DISKIMAGE_FILE_WINDOW_H_
#define ZELVORIN_DISKIMAGE_FILE_WINDOW_H_

#include <cstdint>
#include <cstdio>
#include <cstring>

// Where a window's bytes come from: a stream it owns, read unbuffered, or
// bytes the caller keeps alive and unchanged while they are read.
class WindowSource {
 public:
  WindowSource() = default;
  ~WindowSource() { Close(); }
  WindowSource(const WindowSource&) = delete;
  WindowSource& operator=(const WindowSource&) = delete;

  // Reads stream from now on, and closes it with the source; false for
  // nullptr.
  bool Adopt(std::FILE* stream);
  void UseBytes(const unsigned char* bytes, int64_t size);
  void Close();
  bool IsOpen() const { return file_ != nullptr || bytes_ != nullptr; }
  std::FILE* Stream() const { return file_; }

  // Copies up to size bytes from position on into out; returns how many,
  // fewer at the end. *error is 0, or the errno of a failed seek (nothing
  // copied) or read (what was read before it is copied). A position before
  // the start fails as a seek there does (EINVAL).
  int ReadAt(int64_t position, unsigned char* out, int size, int* error);

 private:
  std::FILE* file_ = nullptr;
  const unsigned char* bytes_ = nullptr;
  int64_t size_ = 0;
};

class FileWindow {
 public:
  FileWindow() = default;
  ~FileWindow() { Close(); }
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;

  // Opens path for binary reading; false, with errno set, if it cannot be
  // opened.
  bool Open(const char* path);
  // Reads file from now on and closes it with the window; false for
  // nullptr.
  bool Adopt(std::FILE* file);
  // Reads size bytes at bytes from now on, as a file of them; the caller
  // keeps them alive and unchanged until Close, or the next Open or Adopt.
  void AdoptBytes(const unsigned char* bytes, int64_t size);
  void Close();
  bool IsOpen() const { return source_.IsOpen(); }
  // The stream read; nullptr for bytes in memory.
  std::FILE* Stream() const { return source_.Stream(); }

  // Lays overlay over every byte read from the file from now on (nullptr:
  // none); the window is read again.
  void SetOverlay(const struct ReadOverlay* overlay) {
    overlay_ = overlay;
    windowLength_ = 0;
    windowReachesEnd_ = false;
  }

  void Seek(int64_t offset) {
    cursor_ = anchor_ = offset;
    lastSkip_ = 0;
  }
  void Skip(int64_t count) {
    cursor_ += count;
    lastSkip_ = count;
  }
  int64_t Tell() const { return cursor_; }

  // Copies up to length bytes from the cursor into out and moves the cursor
  // past them. Returns the number copied: fewer than length at the end of
  // the file, after a failed seek or read, or for a negative cursor.
  int Read(unsigned char* out, int length) {
    // Sector lookups read thousands of headers that the window holds.
    if (cursor_ >= windowStart_ && length >= 0 &&
        cursor_ + length <= windowStart_ + windowLength_) {
      std::memcpy(out, window_ + (cursor_ - windowStart_), length);
      cursor_ += length;
      return length;
    }
    return ReadThroughFile(out, length);
  }

  // True once a seek or read has failed with an error rather than at the
  // file's end.
  bool HadError() const { return readErrno_ != 0; }
  // The errno of the first seek or read that failed; 0 if none did.
  int ReadErrno() const { return readErrno_; }

 private:
  static constexpr int kWindowSize = 64 * 1024;
  static constexpr int kFarSkip = 4 * 1024;
  static constexpr int kSmallRead = 512;

  int ReadThroughFile(unsigned char* out, int length);
  // Moves the window so that it starts at or before the cursor, holding at
  // least wanted bytes where the file has them; false if the file holds no
  // byte at the cursor.
  bool Refill(int wanted);
  void NoteError(int error);

  WindowSource source_;
  const struct ReadOverlay* overlay_ = nullptr;
  int64_t cursor_ = 0;
  int64_t anchor_ = 0;
  int64_t lastSkip_ = 0;  // the last Skip since the last Seek
  int64_t windowStart_ = 0;
  int windowLength_ = 0;
  bool windowReachesEnd_ = false;
  int readErrno_ = 0;
  unsigned char window_[kWindowSize];
};

#endif  // ZELVORIN_DISKIMAGE_FILE_WINDOW_H_
