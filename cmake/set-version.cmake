# Writes OUT: IN with every @PROJECT_VERSION@ replaced by VERSION, so that
# the version is written once, in CMakeLists.txt. IN without the placeholder
# is an error: its version would be written a second time.
#   cmake -DIN=FILE -DOUT=FILE -DVERSION=X.Y.Z -P set-version.cmake
file(READ ${IN} text)
string(FIND "${text}" "@PROJECT_VERSION@" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} does not hold @PROJECT_VERSION@, where its version goes")
endif()
string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
file(WRITE ${OUT} "${text}")
