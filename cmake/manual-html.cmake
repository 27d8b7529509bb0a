# Renders the manual page PAGE as HTML with mandoc (MANDOC) into OUTPUT,
# each program of PROGRAMS (a comma-separated list) that the page names as
# NAME(1) linked to its own page, NAME.html, beside it:
#   cmake -DMANDOC=mandoc -DPAGE=man/zelvorin.1 -DOUTPUT=zelvorin.html
#         -DPROGRAMS=zelvorin,zelvorin-info -P cmake/manual-html.cmake
execute_process(COMMAND ${MANDOC} -Thtml ${PAGE} OUTPUT_VARIABLE html RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mandoc cannot render ${PAGE}")
endif()
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program ${programs})
  string(REPLACE "<b>${program}</b>(1)" "<a href=\"${program}.html\"><b>${program}</b>(1)</a>"
         html "${html}")
endforeach()
file(WRITE ${OUTPUT} "${html}")
