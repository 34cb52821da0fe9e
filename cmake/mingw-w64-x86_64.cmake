# Cross-compiling for 64-bit Windows on Debian with mingw-w64
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread,
# std::mutex and GoogleTest need).
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DBASELIFT_MINGW_PREFIXES="$(bash tools/mingw-deps)"
#
# BASELIFT_MINGW_PREFIXES lists the prefixes tools/mingw-deps built the
# libraries into (SQLite, bzip2, Crypto++, GoogleTest, the header-only
# CLI11 and nlohmann-json); zlib comes from Debian's libz-mingw-w64-dev
# under /usr/x86_64-w64-mingw32. Nothing is looked for on the build
# machine's own include and library folders.
#
# Programs are linked statically (-static): the C and C++ runtimes, the
# thread library and every dependency are inside the .exe, which runs with
# no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BASELIFT_MINGW_HOST x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${BASELIFT_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BASELIFT_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${BASELIFT_MINGW_HOST}-windres)

# Carried into try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BASELIFT_MINGW_PREFIXES)

set(CMAKE_FIND_ROOT_PATH /usr/${BASELIFT_MINGW_HOST} ${BASELIFT_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives before import libraries (libz.a, not libz.dll.a).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)
set(ZLIB_USE_STATIC_LIBS ON)  # FindZLIB would take libz.dll.a, the import library of zlib1.dll

# pkg-config reads the cross libraries' .pc files only.
set(_baselift_pc /usr/${BASELIFT_MINGW_HOST}/lib/pkgconfig)
foreach(prefix IN LISTS BASELIFT_MINGW_PREFIXES)
  list(APPEND _baselift_pc ${prefix}/lib/pkgconfig)
endforeach()
list(JOIN _baselift_pc ":" _baselift_pc)
set(ENV{PKG_CONFIG_LIBDIR} "${_baselift_pc}")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
