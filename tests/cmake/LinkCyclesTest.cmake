# cmake -P LinkCyclesTest.cmake -DORVO_CMAKE_DIR=... -DWORK=... -DGENERATOR=...
# Configures the small project in link_cycles/ once per case and checks that the
# check lets a stack through and names each cycle.
set(cases
  "stack|0|link graph without a cycle"
  "direct|1|cycle: orvo_a -> orvo_b -> orvo_a\\."
  "private|1|cycle: orvo_a -> orvo_b -> orvo_c -> orvo_a\\."
  "through|1|cycle: orvo_a -> helper -> orvo_i -> orvo_b -> orvo_a\\."
  "later|1|cycle: orvo_a -> orvo_b -> orvo_a\\.")
set(failures 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 fails)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE ${WORK}/${name})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/link_cycles -B ${WORK}/${name} -G ${GENERATOR}
            -DCASE=${name} -DORVO_CMAKE_DIR=${ORVO_CMAKE_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(text "${out}${err}")
  string(REGEX REPLACE "[ \n]+" " " flat "${text}")
  if(fails AND rc EQUAL 0)
    message(SEND_ERROR "case ${name}: configured, a cycle was expected\n${text}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT fails AND NOT rc EQUAL 0)
    message(SEND_ERROR "case ${name}: failed, no cycle was expected\n${text}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT flat MATCHES "${expected}")
    message(SEND_ERROR "case ${name}: the output lacks '${expected}'\n${text}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "case ${name}: ok")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
