/*
 * Moves whole files between disk and memory, and works out how a console would lay a text out. A
 * file that cannot be opened for reading gives an empty result, while a failed write or temporary
 * file aborts.
 */
#include "testsupport/files.h"

#include <cstdio>
#include <cstdlib>

#include "testsupport/system.h"

namespace testsupport {

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return bytes;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

void WriteFile(const std::string& path, const unsigned char* data, size_t size) {
  std::FILE* file = OpenFile(path, "wb");
  // fclose is checked as well, because buffered bytes may reach the disk, and fail, only then.
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::fprintf(stderr, "test support: cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string Captured(const std::function<void(std::FILE*)>& write) {
  std::FILE* stream = std::tmpfile();
  if (stream == nullptr) {
    std::fprintf(stderr, "test support: cannot make a temporary file\n");
    std::abort();
  }
  write(stream);
  std::string text;
  // A stream must be repositioned between writing and reading.
  std::rewind(stream);
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  std::fclose(stream);
  return text;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  WriteFile(path, bytes.data(), bytes.size());
}

std::string OnScreen(const std::string& text, int columns) {
  std::string shown, row;
  int used = 0;
  auto endRow = [&] {
    // For a row of spaces alone, npos + 1 wraps to 0 and the whole row goes.
    row.erase(row.find_last_not_of(' ') + 1);
    shown += row + '\n';
    row.clear();
    used = 0;
  };
  // A row's last character moves the cursor to the next row's start, so a
  // line feed right after it leaves an empty row.
  bool full = false;
  for (char c : text) {
    // UTF-8 continuation bytes (10xxxxxx) join the row without using a column.
    bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // A full row ends only when something follows: at 3 columns "abcd" gives "abc\nd", but
    // "abc\nd" gives "abc\n\nd".
    if (c == '\n' || (lead && full)) {
      if (full) endRow();
      full = false;
      if (c == '\n') endRow();
      if (c == '\n') continue;
    }
    row += c;
    if (lead) full = ++used == columns;
  }
  if (full) endRow();
  row.erase(row.find_last_not_of(' ') + 1);
  return shown + row;
}

std::string WithoutEmptyRows(std::string text) {
  // Each pass drops one line feed, so "a\n\n\nb" takes two to become "a\nb".
  for (size_t at; (at = text.find("\n\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

Bytes Notes(size_t length) {
  const std::string line = "some notes about the game, line of text\n";
  Bytes bytes;
  while (bytes.size() < length) bytes.insert(bytes.end(), line.begin(), line.end());
  bytes.resize(length);
  return bytes;
}

}  // namespace testsupport
