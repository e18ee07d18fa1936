# Tests of the constant pool, attributes, members and the class model, with their class-file corpora:
# small classes compiled here, hand-broken copies made by the tests, the fuzzer's regression inputs,
# and a round trip over the JDK's java.base and the jars of /usr/share/java.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/classinfo PREFIX kodex_ LINK kodex zv_testsupport
             INCLUDE ${kodex_test_support})

set(kodex_corpus_classes ${CMAKE_CURRENT_BINARY_DIR}/corpus/classes)
file(GLOB kodex_corpus_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/corpus/valid/corpus/*.java)
add_custom_command(
  OUTPUT ${kodex_corpus_classes}/.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${kodex_corpus_classes}
  COMMAND ${ZV_JAVAC} -g -nowarn -d ${kodex_corpus_classes} ${kodex_corpus_sources}
  COMMAND ${CMAKE_COMMAND} -E touch ${kodex_corpus_classes}/.stamp
  DEPENDS ${kodex_corpus_sources}
  COMMENT "Compiling the class-file corpus")
add_custom_target(kodex_corpus_classes ALL DEPENDS ${kodex_corpus_classes}/.stamp)
# The same classes in a jar, for the tool's jar reading.
set(kodex_corpus_jar ${CMAKE_CURRENT_BINARY_DIR}/corpus/corpus.jar)
add_custom_command(
  OUTPUT ${kodex_corpus_jar}
  COMMAND ${ZV_JAR} cf ${kodex_corpus_jar} -C ${kodex_corpus_classes} corpus
  DEPENDS ${kodex_corpus_classes}/.stamp
  COMMENT "Packing the class-file corpus into a jar")
add_custom_target(kodex_corpus_jar ALL DEPENDS ${kodex_corpus_jar})

set(kodex_fuzz_inputs ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
file(GLOB kodex_classinfo_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/classinfo/*_test.cpp)
foreach(src ${kodex_classinfo_tests})
  get_filename_component(name ${src} NAME_WE)
  add_dependencies(kodex_${name} kodex_corpus_classes)
  target_compile_definitions(kodex_${name} PRIVATE KODEX_CORPUS_DIR="${kodex_corpus_classes}/corpus"
                                                   KODEX_FUZZ_DIR="${kodex_fuzz_inputs}")
  target_include_directories(kodex_${name} PRIVATE ${kodex_fuzz_inputs})
endforeach()
# The fuzz body runs under the regression test as well as under libFuzzer.
if(TARGET kodex_kodex_tool_test)
  add_dependencies(kodex_kodex_tool_test kodex_tool kodex_corpus_jar)
  target_compile_definitions(kodex_kodex_tool_test PRIVATE KODEX_TOOL="$<TARGET_FILE:kodex_tool>"
                                                           KODEX_CORPUS_JAR="${kodex_corpus_jar}")
endif()
if(TARGET kodex_fuzz_regression_test)
  target_sources(kodex_fuzz_regression_test PRIVATE ${kodex_fuzz_inputs}/class_roundtrip_body.cpp)
endif()

# The real-class corpus: java.base extracted from the JDK's jmod into the build tree, and the jars the
# machine has. kodex roundtrip fails when any class differs or is rejected; the summary carries the counts.
set(kodex_java_base ${CMAKE_CURRENT_BINARY_DIR}/corpus/java.base)
if(EXISTS ${ZV_JAVA_HOME}/jmods/java.base.jmod)
  add_custom_command(
    OUTPUT ${kodex_java_base}/.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${kodex_java_base}
    COMMAND ${ZV_JAVA_HOME}/bin/jmod extract --dir ${kodex_java_base} ${ZV_JAVA_HOME}/jmods/java.base.jmod
    COMMAND ${CMAKE_COMMAND} -E touch ${kodex_java_base}/.stamp
    DEPENDS ${ZV_JAVA_HOME}/jmods/java.base.jmod
    COMMENT "Extracting java.base for the class-file corpus")
  add_custom_target(kodex_java_base_classes ALL DEPENDS ${kodex_java_base}/.stamp)
  add_test(NAME kodex_roundtrip_java_base COMMAND kodex_tool roundtrip --strict ${kodex_java_base}/classes)
  set_tests_properties(kodex_roundtrip_java_base PROPERTIES LABELS "unit;corpus" TIMEOUT 300)
endif()
file(GLOB kodex_system_jars /usr/share/java/*.jar)
set(kodex_jars "")
foreach(jar ${kodex_system_jars})
  if(NOT IS_SYMLINK ${jar})
    list(APPEND kodex_jars ${jar})
  endif()
endforeach()
if(kodex_jars)
  add_test(NAME kodex_roundtrip_system_jars COMMAND kodex_tool roundtrip --strict ${kodex_jars})
  set_tests_properties(kodex_roundtrip_system_jars PROPERTIES LABELS "unit;corpus" TIMEOUT 300)
endif()

if(ZV_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
endif()
