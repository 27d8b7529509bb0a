# cmake -DOUTPUT=FILE.cpp -DFUNCTION=NAME -DCATALOGS=LIST -P embed-catalogs.cmake
#
# LIST is a file of lines LANG|MO|PO, one for each catalog.
# Writes FILE.cpp: the .mo files as byte arrays and each catalog's plural
# formula (Plural-Forms in the header of its .po) as a C++ function, listed
# by `const BuiltInCatalog* NAME(int* count)` (common/catalogs.h). With no
# catalogs the list is empty.
set(arrays "")
set(entries "")
set(index 0)
file(STRINGS "${CATALOGS}" catalogs)
foreach(catalog ${catalogs})
  if(catalog STREQUAL "")
    continue()
  endif()
  string(REPLACE "|" ";" parts "${catalog}")
  list(GET parts 0 language)
  list(GET parts 1 mo)
  list(GET parts 2 po)
  file(READ "${mo}" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," hex "${hex}")
  string(REPEAT "0x..," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " hex "${hex}")
  # The header's strings joined ("..."\n"..." continues one), then its
  # Plural-Forms; a catalog without one has English's.
  file(READ "${po}" text)
  string(REGEX REPLACE "\"\n\"" "" text "${text}")
  set(plurals 2)
  set(formula "n != 1")
  if(text MATCHES "Plural-Forms: *nplurals *= *([0-9]+) *; *plural *= *([^;\\\\\"]+)")
    set(plurals ${CMAKE_MATCH_1})
    set(formula "${CMAKE_MATCH_2}")
  endif()
  string(APPEND arrays "// ${language}: ${po}
const unsigned char kCatalog${index}[] = {
    ${hex}};
int Plural${index}(unsigned long n) {
  (void)n;
  return static_cast<int>(${formula});
}

")
  string(APPEND entries "    {\"${language}\", kCatalog${index}, sizeof kCatalog${index}, ${plurals}, Plural${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(entries "    {nullptr, nullptr, 0, 0, nullptr},\n")
endif()
file(WRITE "${OUTPUT}.new" "// Written by cmake/embed-catalogs.cmake from the catalogs in po/.
#include \"common/catalogs.h\"

namespace {

${arrays}const BuiltInCatalog kCatalogs[] = {
${entries}};

}  // namespace

const BuiltInCatalog* ${FUNCTION}(int* count) {
  *count = ${index};
  return kCatalogs;
}
")
# Unchanged output keeps its time, so that nothing is rebuilt for it.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
file(REMOVE "${OUTPUT}.new")
