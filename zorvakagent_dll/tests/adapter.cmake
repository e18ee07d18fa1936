# Tests of the profiler-interface adapter, the class-load hook and the AgentInfo natives: unit tests
# against the built library (synthetic JVMPI tables in child processes) and real-JVM tests.
set(agent_adapter_tests ${CMAKE_CURRENT_LIST_DIR}/adapter)

zv_add_tests(DIR ${agent_adapter_tests} PREFIX agent_ LINK zv_testsupport zorvakagent ${CMAKE_DL_LIBS} CONCURRENCY natives_suspension_test
             INCLUDE ${agent_adapter_tests} ${CMAKE_CURRENT_LIST_DIR}/../src/zv12agent ${ZV_JNI_INCLUDE_DIRS})

# Real JVMs: the event-log client is the "profiler" library, found through LD_LIBRARY_PATH.
set(agent_adapter_log_client_dir ${CMAKE_BINARY_DIR}/tests/adapter_clients/log)
add_library(agent_adapter_log_client SHARED ${agent_adapter_tests}/clients/event_log_client.cpp)
target_link_libraries(agent_adapter_log_client PRIVATE zorvakagent)
set_target_properties(agent_adapter_log_client PROPERTIES OUTPUT_NAME profiler
                      LIBRARY_OUTPUT_DIRECTORY ${agent_adapter_log_client_dir})

set(agent_adapter_classes ${CMAKE_CURRENT_BINARY_DIR}/adapter_classes)
set(agent_adapter_twin_classes ${CMAKE_CURRENT_BINARY_DIR}/adapter_classes_twin)
set(agent_adapter_rewrite_javac_dir ${CMAKE_CURRENT_BINARY_DIR}/adapter_classes_rewrite_javac)
set(agent_adapter_rewrite_classes ${CMAKE_CURRENT_BINARY_DIR}/adapter_classes_rewrite)
add_custom_command(OUTPUT ${agent_adapter_classes}/AdapterScenarios.class ${agent_adapter_twin_classes}/Twin.class
                          ${agent_adapter_rewrite_classes}/RewriteScenario.class
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${agent_adapter_rewrite_javac_dir} ${agent_adapter_rewrite_classes}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${agent_adapter_classes} ${agent_adapter_twin_classes}
          ${agent_adapter_rewrite_javac_dir}
  COMMAND ${ZV_JAVAC} --release 17 -g -d ${agent_adapter_classes} ${agent_adapter_tests}/java/AdapterScenarios.java
  COMMAND ${ZV_JAVAC} --release 17 -g -d ${agent_adapter_twin_classes} ${agent_adapter_tests}/java/twin/Twin.java
  COMMAND ${ZV_JAVAC} --release 8 -g -d ${agent_adapter_rewrite_javac_dir}
          ${agent_adapter_tests}/java/rewrite/RewriteScenario.java ${agent_adapter_tests}/java/rewrite/NumberedScenario.java
          ${agent_adapter_tests}/java/rewrite/NumberedTwin.java
  # Without stack maps, which the inserted calls would invalidate (the rewrite tests' downgrader).
  COMMAND $<TARGET_FILE:agent_rewrite_downgrade> ${agent_adapter_rewrite_javac_dir} ${agent_adapter_rewrite_classes}
  DEPENDS ${agent_adapter_tests}/java/AdapterScenarios.java ${agent_adapter_tests}/java/twin/Twin.java
          ${agent_adapter_tests}/java/rewrite/RewriteScenario.java ${agent_adapter_tests}/java/rewrite/NumberedScenario.java
          ${agent_adapter_tests}/java/rewrite/NumberedTwin.java agent_rewrite_downgrade
  COMMENT "Compiling the adapter tests' Java programs")
add_custom_target(agent_adapter_test_classes
  DEPENDS ${agent_adapter_classes}/AdapterScenarios.class ${agent_adapter_twin_classes}/Twin.class
          ${agent_adapter_rewrite_classes}/RewriteScenario.class)

set(agent_adapter_jvm_tests jvm_event_flow_test rewritten_class_flow_test holder_failure_test)
zv_add_tests(DIR ${agent_adapter_tests}/jvm PREFIX agent_ LINK zv_testsupport zorvakagent JVM ${agent_adapter_jvm_tests}
             INCLUDE ${CMAKE_CURRENT_LIST_DIR}/jvm_support)
foreach(test ${agent_adapter_jvm_tests})
  if(TARGET agent_${test})
    add_dependencies(agent_${test} zorvakagent agent_adapter_log_client agent_adapter_test_classes zvagentinfo_jar)
    target_compile_definitions(agent_${test} PRIVATE
      ZV_AGENT="$<TARGET_FILE:zorvakagent>"
      ZV_LOG_CLIENT_DIR="${agent_adapter_log_client_dir}" ZV_TEST_CLASSES="${agent_adapter_classes}"
      ZV_TWIN_CLASSES="${agent_adapter_twin_classes}" ZV_TEST_JAVA_SOURCES="${agent_adapter_tests}/java")
  endif()
endforeach()

# The rewriting client, also a "profiler" library, in a directory of its own.
set(agent_adapter_rewrite_client_dir ${CMAKE_BINARY_DIR}/tests/adapter_clients/rewrite)
add_library(agent_adapter_rewrite_client SHARED ${agent_adapter_tests}/clients/rewrite_client.cpp)
target_link_libraries(agent_adapter_rewrite_client PRIVATE agent_hook_rewriter)
target_include_directories(agent_adapter_rewrite_client PRIVATE ${ZV_JNI_INCLUDE_DIRS})
set_target_properties(agent_adapter_rewrite_client PROPERTIES OUTPUT_NAME profiler
                      LIBRARY_OUTPUT_DIRECTORY ${agent_adapter_rewrite_client_dir})
foreach(test ${agent_adapter_jvm_tests})
  if(TARGET agent_${test})
    add_dependencies(agent_${test} agent_adapter_rewrite_client)
    target_compile_definitions(agent_${test} PRIVATE ZV_REWRITE_CLIENT_DIR="${agent_adapter_rewrite_client_dir}"
                               ZV_REWRITE_CLASSES="${agent_adapter_rewrite_classes}")
  endif()
endforeach()

# Broken holder archives for the start-up failure runs.
set(agent_adapter_holder_jars)
foreach(variant no_natives no_profile)
  set(variant_source ${agent_adapter_tests}/java/holders/${variant}/com/vdx/zorvak/agentinfo/AgentInfo.java)
  set(variant_classes ${CMAKE_CURRENT_BINARY_DIR}/adapter_holder_${variant})
  set(variant_jar ${CMAKE_CURRENT_BINARY_DIR}/adapter_holder_${variant}.jar)
  add_custom_command(OUTPUT ${variant_jar}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${variant_classes}
    COMMAND ${ZV_JAVAC} --release 17 -d ${variant_classes} ${variant_source}
    COMMAND ${ZV_JAR} cf ${variant_jar} -C ${variant_classes} .
    DEPENDS ${variant_source}
    COMMENT "Building the ${variant} holder archive")
  list(APPEND agent_adapter_holder_jars ${variant_jar})
endforeach()
add_custom_target(agent_adapter_holder_jars DEPENDS ${agent_adapter_holder_jars})
if(TARGET agent_holder_failure_test)
  add_dependencies(agent_holder_failure_test agent_adapter_holder_jars)
  target_compile_definitions(agent_holder_failure_test PRIVATE
    ZV_HOLDER_NO_NATIVES="${CMAKE_CURRENT_BINARY_DIR}/adapter_holder_no_natives.jar"
    ZV_HOLDER_NO_PROFILE="${CMAKE_CURRENT_BINARY_DIR}/adapter_holder_no_profile.jar"
    ZV_HOLDER_ARCHIVE_FILE="${ZV_JAVA_OUTPUT_DIRECTORY}/zvagentinfo.jar")
endif()

if(ZV_BUILD_BENCHMARKS)
  add_executable(agent_agentinfo_natives_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/agentinfo_natives_bench.cpp)
  target_include_directories(agent_agentinfo_natives_bench PRIVATE ${ZV_JNI_INCLUDE_DIRS})
  target_link_libraries(agent_agentinfo_natives_bench PRIVATE zorvakagent benchmark::benchmark Threads::Threads)
  set_target_properties(agent_agentinfo_natives_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
