// The rule that picks the language of messages (platform.h,
// ChooseLanguage): the same on every system, from names alone.
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The part of a locale name [begin, end) before its codeset and modifier:
// "ja_JP" of "ja_JP.UTF-8@x".
const char* NameEnd(const char* begin, const char* end) {
  const char* at = begin;
  while (at < end && *at != '.' && *at != '@') ++at;
  return at;
}

// True if the locale's codeset ("ja_JP.UTF-8@x": "UTF-8") is UTF-8 in any
// spelling: case and '-' or '_' aside, "utf8".
bool CodesetIsUtf8(const char* locale) {
  const char* dot = std::strchr(locale, '.');
  if (dot == nullptr) return false;
  const char* want = "utf8";
  for (const char* at = dot + 1; *at != '\0' && *at != '@'; ++at) {
    if (*at == '-' || *at == '_') continue;
    if (*want == '\0' || Lower(*at) != *want) return false;
    ++want;
  }
  return *want == '\0';
}

// True if the language [begin, end) ("ja", "ja_JP", "ja-JP") is language's.
bool IsLanguage(const char* begin, const char* end, const char* language) {
  size_t length = std::strlen(language);
  if (static_cast<size_t>(end - begin) < length || std::strncmp(begin, language, length) != 0)
    return false;
  return begin + length == end || begin[length] == '_' || begin[length] == '-';
}

// The choice among languages [begin, end), a colon list: the first with a
// catalog, or English at "en" or at the list's end.
int FirstWithCatalog(const char* begin, const char* end, const char* const* catalogs, int count) {
  for (const char* at = begin; at < end;) {
    const char* entryEnd = at;
    while (entryEnd < end && *entryEnd != ':') ++entryEnd;
    const char* nameEnd = NameEnd(at, entryEnd);
    if (IsLanguage(at, nameEnd, "en")) return -1;
    for (int i = 0; i < count; ++i) {
      if (IsLanguage(at, nameEnd, catalogs[i])) return i;
    }
    at = entryEnd + 1;
  }
  return -1;
}

int FirstWithCatalog(const char* languages, const char* const* catalogs, int count) {
  return FirstWithCatalog(languages, languages + std::strlen(languages), catalogs, count);
}

}  // namespace

LanguageChoice ChooseLanguage(const LocaleFacts& facts, const char* const* catalogs, int count) {
  LanguageChoice english = {-1, false};
  const char* locale = IsSet(facts.lcAll)        ? facts.lcAll
                       : IsSet(facts.lcMessages) ? facts.lcMessages
                       : IsSet(facts.lang)       ? facts.lang
                                                 : nullptr;
  if (locale == nullptr) {
    if (!IsSet(facts.uiLanguage)) return english;
    const char* languages = IsSet(facts.language) ? facts.language : facts.uiLanguage;
    return {FirstWithCatalog(languages, catalogs, count), true};
  }
  if (std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return english;
  if (!CodesetIsUtf8(locale)) return english;
  if (IsSet(facts.language)) return {FirstWithCatalog(facts.language, catalogs, count), true};
  // The locale's own language: its name up to the codeset.
  const char* nameEnd = NameEnd(locale, locale + std::strlen(locale));
  return {FirstWithCatalog(locale, nameEnd, catalogs, count), true};
}

}  // namespace platform
