# Renders the manual page PAGE as HTML with mandoc (MANDOC) into OUTPUT,
# each program of PROGRAMS (a comma-separated list) that the page names as
# NAME(1) linked to its own page, NAME.html, beside it:
#   cmake -DMANDOC=mandoc -DPAGE=man/zelvorin.1 -DOUTPUT=zelvorin.html
#         -DPROGRAMS=zelvorin,zelvorin-info -P cmake/manual-html.cmake
# A translated page gives TRANSLATED, the programs whose pages are in its
# language too, and SUFFIX: those are linked to NAME.SUFFIX.html
# (zelvorin.ja.html), the others to NAME.html. LANGUAGE ("en", "ja") is
# the page's language, so that a browser draws its text in that
# language's glyphs (kanji differ from their Chinese forms).
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
execute_process(COMMAND ${MANDOC} -Thtml ${PAGE} OUTPUT_VARIABLE html RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mandoc cannot render ${PAGE}")
endif()
string(REPLACE "," ";" programs "${PROGRAMS}")
string(REPLACE "," ";" translated "${TRANSLATED}")
foreach(program ${programs})
  set(target ${program}.html)
  if(program IN_LIST translated)
    set(target ${program}${SUFFIX}.html)
  endif()
  string(REPLACE "<b>${program}</b>(1)" "<a href=\"${target}\"><b>${program}</b>(1)</a>"
         html "${html}")
endforeach()
if(LANGUAGE)
  string(REPLACE "<html>" "<html lang=\"${LANGUAGE}\">" html "${html}")
endif()
file(WRITE ${OUTPUT} "${html}")
