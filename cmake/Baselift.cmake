# baselift_library(NAME [PUBLIC dep...] [PRIVATE dep...] [NOT_ON_WINDOWS file...])
#   A static library of every .cpp in the calling folder. Headers are included
#   from the repository root ("engine/foundation/NEVExcept.h"). PUBLIC lists
#   what the library's headers include, PRIVATE what only its .cpp files do;
#   tools/check-layers holds every folder to exactly these lists.
#
#   One interface, one file per operating system: FooPosix.cpp is built
#   everywhere but on Windows, FooWindows.cpp only on Windows. NOT_ON_WINDOWS
#   names further files of the folder that the Windows build leaves out
#   (those that need ICU, which it does not have; their Windows forms are
#   *Windows.cpp files).
function(baselift_platform_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "Posix\\.cpp$")
    foreach(source IN LISTS ARGN)
      list(REMOVE_ITEM sources ${dir}/${source})
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "Windows\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(baselift_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;NOT_ON_WINDOWS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "baselift_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                        "(dependencies go after PUBLIC or PRIVATE)")
  endif()
  baselift_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_NOT_ON_WINDOWS})
  if(NOT sources)
    message(FATAL_ERROR "baselift_library(${name}): no .cpp file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# baselift_test(NAME [DEPS dep...] [PROPERTIES prop value...] [NOT_ON_WINDOWS file...])
#   A GoogleTest executable of every .cpp in the calling folder; a folder
#   without tests is a configure error. PROPERTIES are ctest properties of
#   every test it holds. Sources are chosen per platform as for
#   baselift_library.
function(baselift_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES;NOT_ON_WINDOWS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "baselift_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  baselift_platform_sources(sources ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_NOT_ON_WINDOWS})
  if(NOT sources)
    message(FATAL_ERROR "baselift_test(${name}): no test source in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BASELIFT_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  if(WIN32)
    # Run under wine by tools/test-windows, all programs in one wine
    # session: discovering each test would start wine once per program.
    set_property(GLOBAL APPEND PROPERTY BASELIFT_WINDOWS_TESTS ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
  endif()
endfunction()
