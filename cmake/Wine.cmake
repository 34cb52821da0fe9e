# The desktop platform's own functions, measured: wine (an independent
# implementation of the platform's interfaces) runs small Windows programs
# of ours built with mingw-w64, and the tests compare the project with their
# answers.
#
#   BASELIFT_WINE          the wine loader (Debian's wine64 puts it in /usr/lib/wine)
#   BASELIFT_MINGW_CXX     the mingw-w64 C++ compiler
#   BASELIFT_WINE_PREFIX   the wine prefix the tests of this build share
#   BASELIFT_ORACLE        ON when both are there: the oracle tests are built
#
# A test that runs wine requires the fixture `wine_prefix` (ctest property
# FIXTURES_REQUIRED), which makes the prefix once before the first such test:
# a first start takes seconds, and concurrent first starts of one prefix
# would race. The test runs wine with WINEPREFIX=BASELIFT_WINE_PREFIX,
# WINEDEBUG=-all and a Russian LANG (the users' locale: ANSI code page 1251).

option(BASELIFT_REQUIRE_ORACLE "Fail the configure step when wine or mingw-w64 is missing" OFF)

find_program(BASELIFT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(BASELIFT_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
set(BASELIFT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

if(BASELIFT_WINE AND BASELIFT_MINGW_CXX)
  set(BASELIFT_ORACLE ON)
else()
  set(BASELIFT_ORACLE OFF)
  if(BASELIFT_REQUIRE_ORACLE)
    message(FATAL_ERROR "wine (${BASELIFT_WINE}) or mingw-w64 (${BASELIFT_MINGW_CXX}) is missing: "
                        "run tools/setup-deps")
  endif()
  message(STATUS "wine or mingw-w64 missing: the tests against the platform's own functions are not built")
endif()

# A Windows program of one source file, built with mingw-w64 into the build
# tree; ${target}_EXE names it.
function(baselift_windows_probe target source)
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe)
  add_custom_command(OUTPUT ${exe}
    COMMAND ${BASELIFT_MINGW_CXX} -O2 -Wall -Wextra -municode -static ${source} -o ${exe}
    DEPENDS ${source}
    COMMENT "Building the Windows program ${target}.exe")
  add_custom_target(${target} ALL DEPENDS ${exe})
  set(${target}_EXE ${exe} PARENT_SCOPE)
endfunction()

# The oracle of the text order: the platform's CompareStringW/CompareStringA
# (tools/collation/CompareStringOracle.cpp), at ${collation_oracle_EXE}.
if(BASELIFT_ORACLE AND BASELIFT_TESTS)
  baselift_windows_probe(collation_oracle ${PROJECT_SOURCE_DIR}/tools/collation/CompareStringOracle.cpp)
  add_test(NAME wine_prefix COMMAND ${BASELIFT_WINE} wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix
    ENVIRONMENT "WINEPREFIX=${BASELIFT_WINE_PREFIX};WINEDEBUG=-all;LANG=ru_RU.UTF-8")
endif()

# baselift_oracle_test(TARGET): TARGET asks the oracle (tests/CompareStringOracle.h).
function(baselift_oracle_test target)
  add_dependencies(${target} collation_oracle)
  target_compile_definitions(${target} PRIVATE
    BASELIFT_WINE="${BASELIFT_WINE}"
    BASELIFT_COLLATION_ORACLE="${collation_oracle_EXE}"
    BASELIFT_WINE_PREFIX="${BASELIFT_WINE_PREFIX}")
endfunction()
