// Whole-file reads and writes for the tests, the fixture makers and the
// fuzz targets: the one way they all touch files.
#ifndef ZELVORIN_TESTSUPPORT_FILES_H_
#define ZELVORIN_TESTSUPPORT_FILES_H_

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

// The file's bytes; empty if it cannot be read.
Bytes ReadFile(const std::string& path);
// Writes bytes to path, replacing the file; aborts if that fails.
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const unsigned char* data, size_t size);

// What write prints into a stream (an unnamed temporary file, as a
// stream in memory is not on every system); aborts if there is none.
std::string Captured(const std::function<void(std::FILE*)>& write);

// length bytes of text, as a user's notes are: a file that is no disk, no
// byte of it one a D88 reader can use.
Bytes Notes(size_t length);

// Bytes as a string, for comparisons that print readably.
inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// How a console columns wide shows UTF-8 text written from its first
// column: each line in rows of that many characters (code points; Wine's
// console gives a wide one a column too), each row without its trailing
// spaces, one a line, up to the cursor's row (empty after a full one).
std::string OnScreen(const std::string& text, int columns);

// Text without its empty rows. Whether Wine's console leaves an empty row
// after a line that fills its row exactly varies (it did not after a row
// ending in wide characters), and a line's length follows the scratch
// folder's name; so tests of what a window shows compare them without.
std::string WithoutEmptyRows(std::string text);

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_FILES_H_
