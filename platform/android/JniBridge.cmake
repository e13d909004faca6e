# orvo_jni: the JNI bridge and the set-up every platform service shares, the
# lowest library of the system (included by the top CMakeLists before the
# engine; the rest of this directory sits above it).
orvo_library(orvo_jni SOURCES ${CMAKE_CURRENT_LIST_DIR}/JniBridge.cpp ${CMAKE_CURRENT_LIST_DIR}/JniService.cpp
  LIBS host_android dep::jni)
