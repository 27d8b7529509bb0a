// The words of messages in the user's language: each English sentence of
// the sources is the key of its translation (GNU gettext's way; po/ holds
// the catalogs, extracted by xgettext with the keywords Tr, TrPlural and
// TrNoop).
// The language is chosen once per process (platform::ChooseLanguage);
// English, the key itself, wherever a catalog lacks the entry.
#ifndef ZELVORIN_COMMON_TRANSLATION_H_
#define ZELVORIN_COMMON_TRANSLATION_H_

#include "common/catalogs.h"
#include "common/message_catalog.h"

// English words and their translation, for a text that is the same in
// every language of the run and every build (the patch's README.txt).
struct FixedWords {
  const char* english;     // of a plural entry, its singular
  const char* translated;  // of a plural entry, for every number
};

// Translates with one catalog, or none (English), or a list of words.
class Translator {
 public:
  explicit Translator(const BuiltInCatalog* catalog);
  // count words, which must outlive the translator.
  Translator(const FixedWords* words, int count);

  const char* Translate(const char* english) const __attribute__((format_arg(2)));
  // The form for n: the catalog's, or English's (singular for 1).
  const char* TranslatePlural(const char* singular, const char* plural, unsigned long n) const
      __attribute__((format_arg(2))) __attribute__((format_arg(3)));

 private:
  const BuiltInCatalog* catalog_;
  MessageCatalog messages_;
  const FixedWords* words_ = nullptr;
  int wordCount_ = 0;
  // The translation of english among words_, or nullptr.
  const char* FindWords(const char* english) const;
};

// The process's translator: the catalog of the language the environment
// asks for, among ProgramCatalogs.
const Translator& ProcessTranslator();

// Marks a sentence for the catalogs where it is defined, to be translated
// where it is used: const char* const kHelp = TrNoop("..."), then Tr(kHelp).
constexpr const char* TrNoop(const char* english) { return english; }

// The keywords: a sentence of a message, and one with a number in it.
inline const char* Tr(const char* english) __attribute__((format_arg(1)));
inline const char* Tr(const char* english) { return ProcessTranslator().Translate(english); }
inline const char* TrPlural(const char* singular, const char* plural, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));
inline const char* TrPlural(const char* singular, const char* plural, unsigned long n) {
  return ProcessTranslator().TranslatePlural(singular, plural, n);
}

#endif  // ZELVORIN_COMMON_TRANSLATION_H_
