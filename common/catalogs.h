// The message catalogs built into a program, one for each po/LANG.po:
// their .mo bytes and their Plural-Forms compiled, so that no file is
// looked for at run time (cmake/embed-catalogs.cmake writes them; a build
// without GNU gettext's msgfmt has none and speaks English).
#ifndef ZELVORIN_COMMON_CATALOGS_H_
#define ZELVORIN_COMMON_CATALOGS_H_

#include <cstddef>

struct BuiltInCatalog {
  const char* language;            // "ja"
  const unsigned char* bytes;      // the .mo
  size_t size;
  int plurals;                     // nplurals
  int (*plural)(unsigned long n);  // the form for n: the catalog's plural=
};

// The programs' catalogs, count of them in *count.
const BuiltInCatalog* ProgramCatalogs(int* count);

#endif  // ZELVORIN_COMMON_CATALOGS_H_
