# Applies ORVO_SANITIZE to everything built below (including tests).
if(ORVO_SANITIZE)
  add_compile_options(-fsanitize=${ORVO_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${ORVO_SANITIZE})
  if(ORVO_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Fuzz builds instrument all code for coverage; only the fuzz targets link the fuzzer's main.
if(ORVO_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
