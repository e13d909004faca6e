# orvo_jni: the JNI bridge, the lowest library of the system (included by the
# top CMakeLists before the engine; the rest of this directory is orvo_platform).
orvo_library(orvo_jni SOURCES ${CMAKE_CURRENT_LIST_DIR}/JniBridge.cpp LIBS host_android dep::jni)
