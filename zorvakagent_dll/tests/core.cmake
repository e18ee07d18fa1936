# Agent core tests: registry, dispatch and suspension, identity tables, client interface.
set(agent_core_tests ${CMAKE_CURRENT_LIST_DIR}/core)

# The client header compiled as C, the way a C client includes it.
add_executable(agent_zvapi_header_check ${agent_core_tests}/zvapi_header_check.c)
target_include_directories(agent_zvapi_header_check PRIVATE
  $<TARGET_PROPERTY:zorvakagent,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:zvutil,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(agent_zvapi_header_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME agent_zvapi_header_check COMMAND agent_zvapi_header_check)
set_tests_properties(agent_zvapi_header_check PROPERTIES LABELS unit)
