# The JVM test harness (Jvm.h): library test_support_jvm and orvo_jvm_test.
#
# orvo_jvm_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s]
#               [CLASSPATH <path>] [ARGS ...] [EXECUTABLE <target>])
#   Like orvo_test, for tests that run a JVM in-process. CLASSPATH replaces
#   the stand-in jar (use it for "class missing" variants); EXECUTABLE reuses
#   an executable built by an earlier orvo_jvm_test (then SOURCES is not
#   given), so one program can run under several class paths; ARGS are passed
#   to it (e.g. --gtest_filter=...). The test fails on a -Xcheck:jni warning
#   from our natives or our C++ code (Jvm.cpp judges the VM's output; the
#   JDK's own natives do not count), a fatal JVM error or more than 512 live
#   local references.
add_library(test_support_jvm STATIC ${CMAKE_CURRENT_LIST_DIR}/Jvm.cpp)
target_include_directories(test_support_jvm PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_support_jvm PUBLIC test_support orvo_jni dep::jvm GTest::gtest PRIVATE orvo_warnings)
target_compile_definitions(test_support_jvm PRIVATE ORVO_HOST_JAVA_JAR="${HOST_JAVA_JAR}")
add_dependencies(test_support_jvm host_java)

function(orvo_jvm_test name)
  cmake_parse_arguments(A "" "TIMEOUT;CLASSPATH;EXECUTABLE" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  if(A_EXECUTABLE)
    set(exe ${A_EXECUTABLE})
  else()
    set(exe ${name})
    add_executable(${exe} ${A_SOURCES})
    target_link_libraries(${exe} PRIVATE ${A_LIBS} test_support_jvm GTest::gtest GTest::gmock GTest::gtest_main orvo_warnings)
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    orvo_test_sanitizer_defaults(${exe})
  endif()
  add_test(NAME ${name} COMMAND ${exe} ${A_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  # Under ASan the JVM's own SIGSEGV handling (implicit null checks, safepoints)
  # must stay the JVM's, and its never-freed allocations are no leaks of ours.
  set(env "ALSOFT_DRIVERS=null")
  if(ORVO_SANITIZE MATCHES "address")
    list(APPEND env "ASAN_OPTIONS=handle_segv=0:detect_leaks=0:abort_on_error=1:allow_user_segv_handler=1")
  endif()
  list(APPEND env ${A_ENV})
  if(A_CLASSPATH)
    list(APPEND env "ORVO_JVM_CLASSPATH=${A_CLASSPATH}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "JNI check warning in our native code;FATAL ERROR;JNI local refs: (5(1[3-9]|[2-9][0-9])|[6-9][0-9][0-9]|[0-9][0-9][0-9][0-9]+)")
  if(env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()
