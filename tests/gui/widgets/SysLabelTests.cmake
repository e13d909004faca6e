# The system label in an in-process JVM with the ShellBitmap stand-in: the
# widget over the recording renderer, the same without the Java class, and
# its quad on Mesa with the generated GUI content.
orvo_jvm_test(gui_widgets_syslabel_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SysLabelTest.cpp
  LIBS gui_test_doubles ENV HOSTLOG_QUIET=1 ARGS --gtest_filter=-SysLabelWithoutJavaTest.*)
orvo_jvm_test(gui_widgets_syslabel_no_bitmap_class_test EXECUTABLE gui_widgets_syslabel_test
  CLASSPATH ${HOST_JAVA_JAR_WITHOUT_ShellBitmap} ENV HOSTLOG_QUIET=1 ARGS --gtest_filter=SysLabelWithoutJavaTest.*)
add_dependencies(gui_widgets_syslabel_test host_java_without_ShellBitmap)
orvo_jvm_test(gui_widgets_syslabel_gl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/SysLabelGLTest.cpp
  LIBS gui_gl_fixture ENV HOSTLOG_QUIET=1)
