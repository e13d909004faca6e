# orvo_library(<name> DIR <dir>... [SOURCES ...] [EXCLUDE <regex>...] [LIBS ...])
#   One static library of the system: every .cpp/.c below each DIR but those
#   matching an EXCLUDE regex (matched against the full path), plus SOURCES;
#   public include root at the repository top, so headers are included as
#   "Core/...", "renderer/...". The library links LIBS publicly: list only
#   libraries below it (orvo_check_link_cycles, at the end of the top
#   CMakeLists, fails on a cycle).
function(orvo_library name)
  cmake_parse_arguments(A "" "" "DIR;SOURCES;LIBS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS A_DIR)
    file(GLOB_RECURSE dir_srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND srcs ${dir_srcs})
  endforeach()
  foreach(ex IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(APPEND srcs ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY ORVO_SYSTEM_LIBRARIES ${name})
  if(NOT srcs)
    # Nothing built here yet: an interface target keeps the dependents configuring.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE orvo_warnings)
endfunction()

# orvo_test_sanitizer_defaults(<target>)
#   A TSan build gives the test executable the suppressions for the libraries
#   we link but do not build (tests/support/tsan/Suppressions.cpp).
function(orvo_test_sanitizer_defaults target)
  if(ORVO_SANITIZE MATCHES "thread")
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/tsan/Suppressions.cpp)
  endif()
endfunction()

# orvo_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s])
#   A GoogleTest executable registered with ctest as one entry.
#   Label "threading" marks the tests the TSan build runs.
function(orvo_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main orvo_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  orvo_test_sanitizer_defaults(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  # Sanitizer builds run the game's code several times slower (the longer run tests 20 to 30 times).
  if(ORVO_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 3")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
  # No test may reach for a sound card: OpenAL's null output unless a test
  # names a driver of its own (the later entry wins).
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null;${A_ENV}")
endfunction()

# orvo_bench(<name> SOURCES ... [LIBS ...])
function(orvo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark orvo_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# orvo_fuzz(<name> SOURCES ... [LIBS ...])
#   A libFuzzer target, built into <build>/fuzzers/. Its seed corpus is
#   fuzz/corpus/<name>/; .ci/run runs every target for a short fixed time.
function(orvo_fuzz name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/fuzz)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
endfunction()

# Adds every direct sub-directory of the current source dir that has a CMakeLists.txt.
macro(orvo_add_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child IN LISTS _children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# orvo_fp_contract_off(<target>)
#   Compiles the target's own sources (and its dependents' uses of its headers)
#   without fused multiply-adds.
function(orvo_fp_contract_off name)
  get_target_property(type ${name} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${name} INTERFACE -ffp-contract=off)
  else()
    target_compile_options(${name} PUBLIC -ffp-contract=off)
  endif()
endfunction()
