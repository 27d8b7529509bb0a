/*
 * Looks messages up by their English text and falls back to that English when no translation is
 * found. Tr and TrPlural go through ProcessTranslator, which picks a catalog on its first call and
 * keeps it. A Translator draws on a word list if it was given one, otherwise on a built-in
 * catalog, or on neither. System error reasons arrive through a function handed to the platform
 * layer before main, which matches them against a list and passes known ones to Tr.
 */
#include "common/translation.h"

#include <cstring>

#include "platform/platform.h"

namespace {

// The systems' reasons that messages give (platform::ErrorText) in the
// words of glibc, msvcrt and the web build's C library.
const char* const kSystemReasons[] = {
    TrNoop("No such file or directory"),
    TrNoop("Permission denied"),
    TrNoop("Operation not permitted"),
    TrNoop("File exists"),
    TrNoop("Not a directory"),
    TrNoop("Is a directory"),
    TrNoop("Directory not empty"),
    TrNoop("No space left on device"),
    TrNoop("Disk quota exceeded"),
    TrNoop("Input/output error"),
    TrNoop("I/O error"),
    TrNoop("Read-only file system"),
    TrNoop("Device or resource busy"),
    TrNoop("Resource busy"),
    TrNoop("in use by another program"),
    TrNoop("File name too long"),
    TrNoop("Filename too long"),
    TrNoop("Too many levels of symbolic links"),
    TrNoop("Too many open files"),
    TrNoop("Invalid argument"),
    TrNoop("File too large"),
    TrNoop("Broken pipe"),
    TrNoop("No such device or address"),
    TrNoop("Cannot allocate memory"),
    TrNoop("Text file busy"),
    TrNoop("No locks available"),
};

// The whole text must match; a reason not in the list comes back as the same pointer,
// untranslated.
const char* TranslateSystemReason(const char* text) {
  for (const char* reason : kSystemReasons) {
    if (std::strcmp(text, reason) == 0) return Tr(reason);
  }
  return text;
}

// Before main: a reason may be asked for before the first message is.
const bool kReasonsTranslated = (platform::TranslateErrorTexts(TranslateSystemReason), true);

}  // namespace

// The catalog is kept by pointer for its plural rule, so it must outlive the translator. Null
// means English.
Translator::Translator(const BuiltInCatalog* catalog)
    : catalog_(catalog),
      messages_(catalog != nullptr ? catalog->bytes : nullptr,
                catalog != nullptr ? catalog->size : 0) {}

// A non-null words is what makes both lookups use the list, even when count is 0; every lookup
// then yields English.
Translator::Translator(const FixedWords* words, int count)
    : catalog_(nullptr), messages_(nullptr, 0), words_(words), wordCount_(count) {}

const char* Translator::FindWords(const char* english) const {
  for (int i = 0; i < wordCount_; ++i) {
    if (std::strcmp(words_[i].english, english) == 0) return words_[i].translated;
  }
  return nullptr;
}

const char* Translator::Translate(const char* english) const {
  // With no catalog, messages_ holds none and finds nothing.
  const char* translated = words_ != nullptr ? FindWords(english) : messages_.Find(english);
  return translated != nullptr ? translated : english;
}

const char* Translator::TranslatePlural(const char* singular, const char* plural,
                                        unsigned long n) const {
  // English uses the plural for 0 as well as for 2 and up.
  const char* english = n == 1 ? singular : plural;
  if (words_ != nullptr) {
    // A list entry is keyed by the singular and has one translation, so n affects just the English
    // fallback.
    const char* translated = FindWords(singular);
    return translated != nullptr ? translated : english;
  }
  if (catalog_ == nullptr) return english;
  int form = catalog_->plural(n);
  // A plural rule that answers outside the catalog's forms, say 2 where there are two forms, falls
  // back to form 0.
  if (form < 0 || form >= catalog_->plurals) form = 0;
  const char* translated = messages_.FindPlural(singular, form);
  return translated != nullptr ? translated : english;
}

namespace {

// Chosen once, when first asked for. Not a function static: its guard
// would pull in the C++ runtime, which the programs do without.
Translator processTranslator(nullptr);
// A separate flag is needed because a translator without a catalog is also a valid final choice,
// English.
bool processTranslatorChosen = false;

}  // namespace

const Translator& ProcessTranslator() {
  if (processTranslatorChosen) return processTranslator;
  int count = 0;
  const BuiltInCatalog* catalogs = ProgramCatalogs(&count);
  constexpr int kMaxCatalogs = 32;
  const char* languages[kMaxCatalogs];
  // Keeps the loop within languages; catalogs past the 32nd are not offered for the choice.
  if (count > kMaxCatalogs) count = kMaxCatalogs;
  for (int i = 0; i < count; ++i) languages[i] = catalogs[i].language;
  platform::LanguageChoice choice =
      platform::ChooseLanguage(platform::ProcessLocale(), languages, count);
  // languages was filled in catalog order, so the choice indexes catalogs directly; a negative one
  // selects English.
  processTranslator = Translator(choice.catalog < 0 ? nullptr : &catalogs[choice.catalog]);
  processTranslatorChosen = true;
  return processTranslator;
}
