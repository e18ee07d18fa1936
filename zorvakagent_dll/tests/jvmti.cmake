# Tests of the JVMPI provider over JVMTI: a test agent with its own JVM_OnLoad over the real provider,
# small Java programs, and GoogleTest programs that run them in real JVMs and read the agent's log.
set(zv_jvmti_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests/jvmti)

add_library(zvjvmpi_log_agent SHARED ${zv_jvmti_test_dir}/agent/jvmpi_log_agent.cpp)
target_link_libraries(zvjvmpi_log_agent PRIVATE zvjvmti_provider Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(zvjvmpi_log_agent PRIVATE "-Wl,--no-undefined")

file(GLOB zv_jvmti_java_sources CONFIGURE_DEPENDS ${zv_jvmti_test_dir}/java/*.java)
set(zv_jvmti_classes ${CMAKE_CURRENT_BINARY_DIR}/jvmti_test_classes)
add_custom_command(OUTPUT ${zv_jvmti_classes}/ProviderScenarios.class
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zv_jvmti_classes}
  COMMAND ${ZV_JAVAC} --release 17 -g -d ${zv_jvmti_classes} ${zv_jvmti_java_sources}
  DEPENDS ${zv_jvmti_java_sources}
  COMMENT "Compiling the provider tests' Java programs")
add_custom_target(zvjvmti_test_classes DEPENDS ${zv_jvmti_classes}/ProviderScenarios.class)

zv_add_tests(DIR ${zv_jvmti_test_dir} PREFIX agent_
             LINK zv_testsupport zvjvmti_provider_pure
             CONCURRENCY gc_event_relay_test event_switchboard_test provider_thread_map_test
             JVM jvmti_provider_test jvmpi_services_test
             INCLUDE ${zv_jvmti_test_dir} ${zv_jvmti_test_dir}/../jvm_support ${CMAKE_CURRENT_SOURCE_DIR}/src/jvmti
                     ${CMAKE_CURRENT_SOURCE_DIR}/src/zv12agent ${ZV_JNI_INCLUDE_DIRS})
foreach(test jvmti_provider_test jvmpi_services_test)
  if(TARGET agent_${test})
    add_dependencies(agent_${test} zvjvmpi_log_agent zvjvmti_test_classes zvagentinfo_jar)
    target_compile_definitions(agent_${test} PRIVATE
      ZV_TEST_AGENT="$<TARGET_FILE:zvjvmpi_log_agent>"
      ZV_TEST_CLASSES="${zv_jvmti_classes}" ZV_TEST_JAVA_SOURCES="${zv_jvmti_test_dir}/java")
  endif()
endforeach()
