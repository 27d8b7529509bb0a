// UTF-8 and UTF-16 strings, for the Windows parts of the test support.
#ifndef ZELVORIN_TESTSUPPORT_WIDE_H_
#define ZELVORIN_TESTSUPPORT_WIDE_H_

#include <windows.h>

#include <string>

namespace testsupport {

// Converts between UTF-8 and UTF-16, in each direction asking the system for the converted length
// first and then filling a string of that size. Empty input returns early because the conversion
// calls treat a source length of zero as an error.
inline std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

inline std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                   nullptr, 0, nullptr, nullptr);
  // The source length is passed explicitly, so length counts no terminator and zeros inside the
  // text are converted like other characters.
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length,
                      nullptr, nullptr);
  return text;
}

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_WIDE_H_
