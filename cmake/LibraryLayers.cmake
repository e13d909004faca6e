# orvo_add_library_layers_test(<test name>)
#   A test that runs cmake/library_layers.sh on the system's static libraries in
#   the order they were made (the top CMakeLists makes them bottom to top): it
#   fails when a library's code needs a symbol that only a library above it defines.
function(orvo_add_library_layers_test name)
  get_property(libs GLOBAL PROPERTY ORVO_SYSTEM_LIBRARIES)
  set(args)
  foreach(lib IN LISTS libs)
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND args "${lib}=$<TARGET_FILE:${lib}>")
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/library_layers.sh ${args})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 ENVIRONMENT "NM=${CMAKE_NM}")
endfunction()
