# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, so
# std::thread and std::mutex work), statically linked: the plug-ins and the
# Manager need no MinGW runtime DLLs next to them.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#         -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
#         -DKORVALE_WINDOWS_DEPS=<prefix from scripts/cross-deps-windows>
#
# Test executables run under Wine (CMAKE_CROSSCOMPILING_EMULATOR), in a
# prefix of the build folder's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVALE_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALE_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALE_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALE_MINGW_HOST}-windres)
set(CMAKE_AR ${KORVALE_MINGW_HOST}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVALE_MINGW_HOST}-gcc-ranlib-posix CACHE FILEPATH "")

# Where scripts/cross-deps-windows put libpng, libjpeg, libsodium and
# GoogleTest (also passed on to CMake's try-compile projects).
if(NOT KORVALE_WINDOWS_DEPS AND DEFINED ENV{KORVALE_WINDOWS_DEPS})
  set(KORVALE_WINDOWS_DEPS "$ENV{KORVALE_WINDOWS_DEPS}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVALE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVALE_MINGW_HOST} ${KORVALE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages: ours from the prefix; JUCE's (named by JUCE_DIR) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config must never hand out the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVALE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${KORVALE_MINGW_HOST}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR
  /usr/bin/env "KORVALE_WINEPREFIX=${CMAKE_BINARY_DIR}/wine" "${CMAKE_CURRENT_LIST_DIR}/wine-run")
