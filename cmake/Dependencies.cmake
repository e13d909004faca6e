# Every third-party dependency, as an imported target named dep::<name>.
# Targets are declared here once so that subsystems only link them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)      # single precision build
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_package(pugixml REQUIRED)
find_package(SFML 2.5 REQUIRED COMPONENTS network system)

add_library(dep::bullet ALIAS PkgConfig::BULLET)
add_library(dep::openal ALIAS PkgConfig::OPENAL)
add_library(dep::lzma ALIAS PkgConfig::LZMA)
add_library(dep::gles2 ALIAS PkgConfig::GLES2)
add_library(dep::egl ALIAS PkgConfig::EGL)
add_library(dep::stb ALIAS PkgConfig::STB)          # stb_image, stb_image_write, stb_vorbis
add_library(dep::pugixml ALIAS pugixml::pugixml)

add_library(dep_sfml_network INTERFACE)
target_link_libraries(dep_sfml_network INTERFACE sfml-network sfml-system)
add_library(dep::sfml_network ALIAS dep_sfml_network)

find_path(RAPIDXML_INCLUDE_DIR rapidxml/rapidxml.hpp REQUIRED)
add_library(dep_rapidxml INTERFACE)
target_include_directories(dep_rapidxml SYSTEM INTERFACE ${RAPIDXML_INCLUDE_DIR})
add_library(dep::rapidxml ALIAS dep_rapidxml)

# JNI: the JDK 17 headers, and libjvm for the tests that start a JVM in-process.
if(NOT DEFINED ENV{JAVA_HOME} AND EXISTS /usr/lib/jvm/java-17-openjdk-amd64)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64)
endif()
find_package(JNI 17 REQUIRED)
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)
add_library(dep_jni INTERFACE)
target_include_directories(dep_jni SYSTEM INTERFACE ${JNI_INCLUDE_DIRS})
add_library(dep::jni ALIAS dep_jni)
add_library(dep_jvm INTERFACE)
target_link_libraries(dep_jvm INTERFACE dep_jni ${JAVA_JVM_LIBRARY})
add_library(dep::jvm ALIAS dep_jvm)

if(ORVO_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORVO_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  find_package(nlohmann_json 3 QUIET)     # benchmarks only: the strict-JSON baseline
endif()
