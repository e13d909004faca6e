# Warnings for our own targets. Third-party headers come in as SYSTEM includes.
add_library(orvo_warnings INTERFACE)
target_compile_options(orvo_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-unused-parameter>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wno-unused-parameter>)
