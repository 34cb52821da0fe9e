# baselift_library(NAME [PUBLIC dep...] [PRIVATE dep...])
#   A static library of every .cpp in the calling folder. Headers are included
#   from the repository root ("engine/foundation/NEVExcept.h"). PUBLIC lists
#   what the library's headers include, PRIVATE what only its .cpp files do;
#   tools/check-layers holds every folder to exactly these lists.
function(baselift_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "baselift_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS} "
                        "(dependencies go after PUBLIC or PRIVATE)")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "baselift_library(${name}): no .cpp file in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# baselift_test(NAME [DEPS dep...] [PROPERTIES prop value...])
#   A GoogleTest executable of every .cpp in the calling folder; a folder
#   without tests is a configure error. PROPERTIES are ctest properties of
#   every test it holds.
function(baselift_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "baselift_test(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "baselift_test(${name}): no test source in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    BASELIFT_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()
