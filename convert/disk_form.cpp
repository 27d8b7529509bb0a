#include "convert/disk_form.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Where path's last extension starts (its '.'), or its end if it has none.
// A base name's leading '.' starts no extension: ".2d" is a name.
const char* ExtensionOf(const char* path) {
  const char* base = platform::BaseName(path);
  const char* dot = std::strrchr(base, '.');
  return dot != nullptr && dot != base ? dot : base + std::strlen(base);
}

bool EqualWithoutCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char lowerA = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a - 'A' + 'a') : *a;
    if (lowerA != *b) return false;  // b is lower case
  }
  return *a == *b;
}

const char* ExtensionFor(ContainerForm form) {
  return form == ContainerForm::kRaw ? ".2d" : ".d88";
}

}  // namespace

bool FormFromName(const char* path, ContainerForm* form) {
  const char* extension = ExtensionOf(path);
  if (EqualWithoutCase(extension, ".d88") || EqualWithoutCase(extension, ".d77")) {
    *form = ContainerForm::kD88;
  } else if (EqualWithoutCase(extension, ".2d")) {
    *form = ContainerForm::kRaw;
  } else {
    return false;
  }
  return true;
}

bool BatchOutputName(const char* input, ContainerForm form, char* out, int size) {
  int stem = static_cast<int>(ExtensionOf(input) - input);
  int length = std::snprintf(out, size, "%.*s%s", stem, input, ExtensionFor(form));
  return length >= 0 && length < size;
}

void ImageNameFor(const char* path, char (&name)[d88::kNameLength + 1]) {
  const char* base = std::strcmp(path, "-") == 0 ? "" : platform::BaseName(path);
  int length = static_cast<int>(std::strlen(base));
  if (length > d88::kNameLength) {
    length = d88::kNameLength;
    // Back to the start of a UTF-8 character that the cut would split.
    auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    int start = length;
    while (start > length - 3 && continues(base[start])) --start;
    if (start < length && static_cast<unsigned char>(base[start]) >= 0xC0) length = start;
  }
  std::memcpy(name, base, length);
  name[length] = '\0';
}
