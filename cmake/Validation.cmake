# ORVO_VALIDATE: the validation build. The engine's structures (the task pool, the scene graph, the
# renderer's resource registry) check their invariants after their changes and stop the program with
# a log line when one is broken. On by default in Debug builds and in sanitizer builds; compiled out
# otherwise (the checks and their test hooks do not exist then).
if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR ORVO_SANITIZE)
  set(_orvo_validate_default ON)
else()
  set(_orvo_validate_default OFF)
endif()
option(ORVO_VALIDATE "Check the engine's invariants (validation build)" ${_orvo_validate_default})
if(ORVO_VALIDATE)
  add_compile_definitions(ORVO_VALIDATE=1)
endif()
message(STATUS "Orvo validation build: ${ORVO_VALIDATE}")
