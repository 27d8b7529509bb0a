# The web modules: configures and builds the programs with Emscripten in a
# build folder of their own, then copies them and the page (web/index.html,
# language.js, page.js, zip.js, runner.js, page.css, and catalogs.js made
# from po/*.po) to the web folder.
#   cmake -DSOURCE_DIR=SRC -DBINARY_DIR=BUILD -DDEPS=DIR [-DWERROR=ON] -P web-build.cmake
# DEPS holds zlib and Nettle built for the web; if they are not there yet,
# .ci/build-deps web makes them from Debian's source packages.
find_program(EMCMAKE emcmake)
find_program(EMCC emcc)
if(NOT EMCMAKE OR NOT EMCC)
  message(FATAL_ERROR "The web build needs Emscripten (emcmake, emcc): apt-get install emscripten")
endif()

if(NOT EXISTS ${DEPS}/lib/libz.a OR NOT EXISTS ${DEPS}/lib/libnettle.a)
  execute_process(COMMAND ${SOURCE_DIR}/.ci/build-deps web ${DEPS} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "zlib and Nettle for the web could not be built into ${DEPS}")
  endif()
endif()

# Emscripten's JavaScript optimiser needs acorn, which Debian's node-acorn puts
# where only Debian's own Node looks: any other Node is shown the way.
if(EXISTS /usr/share/nodejs/acorn)
  if(DEFINED ENV{NODE_PATH})
    set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
  else()
    set(ENV{NODE_PATH} /usr/share/nodejs)
  endif()
endif()

set(web_build ${BINARY_DIR}/web-build)
execute_process(COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${web_build}
                -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZELVORIN_DEPS=${DEPS}
                -DZELVORIN_WERROR=${WERROR}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the web build in ${web_build} failed")
endif()
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${web_build} -j ${jobs} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the web build in ${web_build} failed")
endif()

file(MAKE_DIRECTORY ${BINARY_DIR}/web)
foreach(program zelvorin zelvorin-info zelvorin-pack zelvorin-patch)
  file(COPY ${web_build}/${program}.js DESTINATION ${BINARY_DIR}/web)
endforeach()
# The page beside them: opened from the folder, it runs them.
foreach(file index.html language.js page.js zip.js runner.js page.css)
  file(COPY ${SOURCE_DIR}/web/${file} DESTINATION ${BINARY_DIR}/web)
endforeach()
# Its words in the other languages: the page's entries of po/LANG.po, made
# into catalogs.js by web/make-catalogs.mjs (Node, which Emscripten needs).
find_program(NODE NAMES node nodejs)
if(NOT NODE)
  message(FATAL_ERROR "The page's catalogs need Node: apt-get install nodejs")
endif()
file(GLOB catalogs ${SOURCE_DIR}/po/*.po)
list(SORT catalogs)
execute_process(COMMAND ${NODE} ${SOURCE_DIR}/web/make-catalogs.mjs ${BINARY_DIR}/web/catalogs.js ${catalogs}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the page's catalogs (web/make-catalogs.mjs) could not be made")
endif()
message(STATUS "web modules in ${BINARY_DIR}/web")
