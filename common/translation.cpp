#include "common/translation.h"

#include "platform/platform.h"

Translator::Translator(const BuiltInCatalog* catalog)
    : catalog_(catalog),
      messages_(catalog != nullptr ? catalog->bytes : nullptr,
                catalog != nullptr ? catalog->size : 0) {}

const char* Translator::Translate(const char* english) const {
  if (catalog_ == nullptr) return english;
  const char* translated = messages_.Find(english);
  return translated != nullptr ? translated : english;
}

const char* Translator::TranslatePlural(const char* singular, const char* plural,
                                        unsigned long n) const {
  const char* english = n == 1 ? singular : plural;
  if (catalog_ == nullptr) return english;
  int form = catalog_->plural(n);
  if (form < 0 || form >= catalog_->plurals) form = 0;
  const char* translated = messages_.FindPlural(singular, form);
  return translated != nullptr ? translated : english;
}

const Translator& ProcessTranslator() {
  static const Translator translator = [] {
    int count = 0;
    const BuiltInCatalog* catalogs = ProgramCatalogs(&count);
    constexpr int kMaxCatalogs = 32;
    const char* languages[kMaxCatalogs];
    if (count > kMaxCatalogs) count = kMaxCatalogs;
    for (int i = 0; i < count; ++i) languages[i] = catalogs[i].language;
    platform::LanguageChoice choice =
        platform::ChooseLanguage(platform::ProcessLocale(), languages, count);
    return Translator(choice.catalog < 0 ? nullptr : &catalogs[choice.catalog]);
  }();
  return translator;
}
