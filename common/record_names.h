// The names of data record files: "ZD" and the record's number as
// "ZD%03d" formats it (ZD000, ZD042, ZD1000).
#ifndef ZELVORIN_COMMON_RECORD_NAMES_H_
#define ZELVORIN_COMMON_RECORD_NAMES_H_

#include <cstdio>
#include <cstring>

inline void FormatRecordName(int number, char* name, int size) {
  std::snprintf(name, size, "ZD%03d", number);
}

// True, with the number, for exactly the names FormatRecordName makes:
// not "ZD1", "ZD0042" or "ZD042x".
inline bool ParseRecordName(const char* name, int* number) {
  if (std::strncmp(name, "ZD", 2) != 0) return false;
  int value = 0, digits = 0;
  for (const char* p = name + 2; *p != '\0'; ++p, ++digits) {
    if (*p < '0' || *p > '9' || digits >= 9) return false;
    value = value * 10 + (*p - '0');
  }
  char formatted[16];
  FormatRecordName(value, formatted, sizeof formatted);
  if (std::strcmp(formatted, name) != 0) return false;
  *number = value;
  return true;
}

#endif  // ZELVORIN_COMMON_RECORD_NAMES_H_
