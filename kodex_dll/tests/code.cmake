# Instructions, the code change table, method code, exception and line tables, basic blocks, insertion.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/code PREFIX kodex_ LINK kodex zv_testsupport
             JVM instrument_jvm_test instrument_corpus_jvm_test CONCURRENCY concurrent_rewrite_test
             INCLUDE ${kodex_test_support})
# Threads rewriting at once run the tool's own instrumentation.
target_sources(kodex_concurrent_rewrite_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/kodex/instrument_class.cpp)
target_include_directories(kodex_concurrent_rewrite_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/kodex)

# Real-JVM fixtures: compiled for an old release so a test-side helper can turn them into version-49
# classes that the type-inferring verifier checks; a recorder that receives the inserted calls; a
# linker program for the corpus; a JVMTI agent that records line starts independently.
set(kodex_jvm_dir ${ZV_JAVA_OUTPUT_DIRECTORY}/kodex_jvm)
file(GLOB kodex_jvm_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm/fixtures/fix/*.java)
file(GLOB kodex_jvm_recorder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm/recorder/rec/*.java)
set(kodex_jvm_linker_source ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm/tools/Linker.java)
add_custom_command(
  OUTPUT ${kodex_jvm_dir}/classes.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kodex_jvm_dir}/fix ${kodex_jvm_dir}/rec ${kodex_jvm_dir}/tools
  COMMAND ${ZV_JAVAC} --release 7 -g -nowarn -Xlint:-options -d ${kodex_jvm_dir}/fix ${kodex_jvm_fixture_sources}
  COMMAND ${ZV_JAVAC} --release 7 -g -nowarn -Xlint:-options -d ${kodex_jvm_dir}/rec ${kodex_jvm_recorder_sources}
  COMMAND ${ZV_JAVAC} -d ${kodex_jvm_dir}/tools ${kodex_jvm_linker_source}
  COMMAND ${CMAKE_COMMAND} -E touch ${kodex_jvm_dir}/classes.stamp
  DEPENDS ${kodex_jvm_fixture_sources} ${kodex_jvm_recorder_sources} ${kodex_jvm_linker_source}
  COMMENT "Compiling the instrumentation fixtures")
add_custom_target(kodex_jvm_classes DEPENDS ${kodex_jvm_dir}/classes.stamp)

add_library(kodex_line_oracle MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvm/line_oracle_agent.c)
target_include_directories(kodex_line_oracle PRIVATE ${ZV_JNI_INCLUDE_DIRS})
set_target_properties(kodex_line_oracle PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

foreach(t kodex_instrument_jvm_test kodex_instrument_corpus_jvm_test)
  target_compile_definitions(${t} PRIVATE
    KODEX_JVM_DIR="${kodex_jvm_dir}" KODEX_JAVA="${ZV_JAVA}" KODEX_JAR="${ZV_JAR}"
    KODEX_TOOL="$<TARGET_FILE:kodex_tool>" KODEX_ORACLE="$<TARGET_FILE:kodex_line_oracle>")
  add_dependencies(${t} kodex_jvm_classes kodex_line_oracle kodex_tool)
endforeach()

# java.base, extracted by the class-model corpus, as a corpus for edited code.
foreach(t kodex_code_corpus_test kodex_concurrent_rewrite_test)
  if(TARGET kodex_java_base_classes)
    add_dependencies(${t} kodex_java_base_classes)
    target_compile_definitions(${t} PRIVATE
      KODEX_JAVA_BASE_CLASSES="${CMAKE_CURRENT_BINARY_DIR}/corpus/java.base/classes")
  else()
    target_compile_definitions(${t} PRIVATE KODEX_JAVA_BASE_CLASSES="")
  endif()
endforeach()
