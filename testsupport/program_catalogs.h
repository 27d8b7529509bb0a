// The programs' own catalogs, as the tests that feed a translator take them.
#ifndef ZELVORIN_TESTSUPPORT_PROGRAM_CATALOGS_H_
#define ZELVORIN_TESTSUPPORT_PROGRAM_CATALOGS_H_

#include <cstring>

#include "common/catalogs.h"

namespace testsupport {

// The programs' Japanese catalog; nullptr in a build without msgfmt.
inline const BuiltInCatalog* JapaneseCatalog() {
  int count = 0;
  const BuiltInCatalog* catalogs = ProgramCatalogs(&count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(catalogs[i].language, "ja") == 0) return &catalogs[i];
  }
  return nullptr;
}

}  // namespace testsupport

#endif  // ZELVORIN_TESTSUPPORT_PROGRAM_CATALOGS_H_
