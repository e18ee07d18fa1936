# Agent start-up tests: options and client loading, each case in a process of its own
# (startup_probe), with real client libraries that the dynamic loader finds on LD_LIBRARY_PATH.
set(agent_startup_tests ${CMAKE_CURRENT_LIST_DIR}/startup)
set(agent_client_dir ${CMAKE_BINARY_DIR}/tests/clients)
set(agent_noentry_client_dir ${CMAKE_BINARY_DIR}/tests/clients-noentry)

# lib<name>.so for each name the function selector loads.
set(agent_test_clients)
foreach(name profiler coverage threads)
  add_library(agent_test_client_${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/clients/test_client.cpp)
  target_compile_definitions(agent_test_client_${name} PRIVATE ZV_CLIENT_NAME="${name}")
  target_link_libraries(agent_test_client_${name} PRIVATE zorvakagent)
  set_target_properties(agent_test_client_${name} PROPERTIES OUTPUT_NAME ${name}
                        LIBRARY_OUTPUT_DIRECTORY ${agent_client_dir})
  list(APPEND agent_test_clients agent_test_client_${name})
endforeach()

# A profiler library without Zorvak_Initialize, in a directory of its own.
add_library(agent_test_client_noentry SHARED ${CMAKE_CURRENT_LIST_DIR}/clients/test_client.cpp)
target_compile_definitions(agent_test_client_noentry PRIVATE ZV_CLIENT_NAME="profiler" ZV_CLIENT_WITHOUT_ENTRY)
target_link_libraries(agent_test_client_noentry PRIVATE zorvakagent)
set_target_properties(agent_test_client_noentry PROPERTIES OUTPUT_NAME profiler
                      LIBRARY_OUTPUT_DIRECTORY ${agent_noentry_client_dir})

add_executable(agent_startup_probe ${agent_startup_tests}/startup_probe.cpp)
target_link_libraries(agent_startup_probe PRIVATE zorvakagent)
set_target_properties(agent_startup_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

zv_add_tests(DIR ${agent_startup_tests} PREFIX agent_ LINK zv_testsupport zorvakagent CONCURRENCY config_test
             JVM startup_jvm_test)
file(GLOB agent_startup_test_sources CONFIGURE_DEPENDS ${agent_startup_tests}/*_test.cpp)
foreach(src ${agent_startup_test_sources})
  get_filename_component(name ${src} NAME_WE)
  add_dependencies(agent_${name} agent_startup_probe ${agent_test_clients} agent_test_client_noentry)
  target_compile_definitions(agent_${name} PRIVATE
    ZV_STARTUP_PROBE="$<TARGET_FILE:agent_startup_probe>"
    ZV_TEST_CLIENT_DIR="${agent_client_dir}"
    ZV_TEST_NOENTRY_CLIENT_DIR="${agent_noentry_client_dir}"
    ZV_AGENT_LIBRARY="$<TARGET_FILE:zorvakagent>"
    ZV_JAVA="${ZV_JAVA}")
  set_tests_properties(agent_${name} PROPERTIES ENVIRONMENT "LD_LIBRARY_PATH=${agent_client_dir}")
endforeach()
