# Stack-map frames, local-variable tables and type annotations of rebuilt method bodies.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/stackmap PREFIX kodex_ LINK kodex zv_testsupport
             INCLUDE ${kodex_test_support} ${CMAKE_CURRENT_SOURCE_DIR}/tests/code)

# Real-JVM tests over classes at their real version: fixtures compiled with --release 17 (stack maps,
# invokedynamic, records, sealed types), instrumented by the kodex tool and run on the JDK.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/stackmap/jvm PREFIX kodex_ LINK kodex zv_testsupport
             JVM modern_instrument_jvm_test real_jars_jvm_test widened_frames_jvm_test
             INCLUDE ${kodex_test_support} ${CMAKE_CURRENT_SOURCE_DIR}/tests/code
                     ${CMAKE_CURRENT_SOURCE_DIR}/tests/stackmap)
set(kodex_jvm17_dir ${ZV_JAVA_OUTPUT_DIRECTORY}/kodex_jvm17)
file(GLOB kodex_jvm17_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm17/fix/*.java)
file(GLOB kodex_jvm17_tool_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm17/tools/*.java)
add_custom_command(
  OUTPUT ${kodex_jvm17_dir}/classes.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kodex_jvm17_dir}/fix ${kodex_jvm17_dir}/rec ${kodex_jvm17_dir}/tools
  COMMAND ${ZV_JAVAC} --release 17 -g -d ${kodex_jvm17_dir}/fix ${kodex_jvm17_fixture_sources}
  COMMAND ${ZV_JAVAC} --release 17 -g -d ${kodex_jvm17_dir}/rec ${kodex_jvm_recorder_sources}
  COMMAND ${ZV_JAVAC} -d ${kodex_jvm17_dir}/tools ${kodex_jvm17_tool_sources}
  COMMAND ${CMAKE_COMMAND} -E touch ${kodex_jvm17_dir}/classes.stamp
  DEPENDS ${kodex_jvm17_fixture_sources} ${kodex_jvm_recorder_sources} ${kodex_jvm17_tool_sources}
  COMMENT "Compiling the release-17 instrumentation fixtures")
add_custom_target(kodex_jvm17_classes DEPENDS ${kodex_jvm17_dir}/classes.stamp)
foreach(t kodex_modern_instrument_jvm_test kodex_real_jars_jvm_test kodex_widened_frames_jvm_test)
  target_compile_definitions(${t} PRIVATE
    KODEX_JVM17_DIR="${kodex_jvm17_dir}" KODEX_JAVA="${ZV_JAVA}"
    KODEX_TOOL="$<TARGET_FILE:kodex_tool>" KODEX_ORACLE="$<TARGET_FILE:kodex_line_oracle>")
  add_dependencies(${t} kodex_jvm17_classes kodex_line_oracle kodex_tool)
endforeach()

# java.base, extracted by the class-model corpus, as a corpus for frames and scopes of edited code; the
# fuzzer's frame decoder reads the written tables.
target_include_directories(kodex_stack_map_corpus_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
if(TARGET kodex_java_base_classes)
  add_dependencies(kodex_stack_map_corpus_test kodex_java_base_classes)
  target_compile_definitions(kodex_stack_map_corpus_test PRIVATE
    KODEX_JAVA_BASE_CLASSES="${CMAKE_CURRENT_BINARY_DIR}/corpus/java.base/classes")
else()
  target_compile_definitions(kodex_stack_map_corpus_test PRIVATE KODEX_JAVA_BASE_CLASSES="")
endif()
