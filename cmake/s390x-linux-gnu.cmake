# Cross build for a big-endian host: Debian's s390x cross compiler, with the
# programs run under qemu-user.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake \
#         -DZELVORIN_GTEST_SOURCE=/usr/src/googletest [-DZELVORIN_DEPS=DIR]
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
# ZELVORIN_DEPS: where .ci/build-deps put the libraries Debian's binary
# packages do not serve for this target (zlib, Nettle), built from Debian's
# source packages.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELVORIN_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu ${ZELVORIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static -L /usr/s390x-linux-gnu)
