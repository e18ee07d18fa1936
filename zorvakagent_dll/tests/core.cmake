# Agent core tests: registry, dispatch and suspension, identity tables, client interface.
set(agent_core_tests ${CMAKE_CURRENT_LIST_DIR}/core)
set(agent_share ${CMAKE_CURRENT_LIST_DIR}/../src/share)

# The client header compiled as C, the way a C client includes it.
add_executable(agent_zvapi_header_check ${agent_core_tests}/zvapi_header_check.c)
target_include_directories(agent_zvapi_header_check PRIVATE
  $<TARGET_PROPERTY:zorvakagent,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:zvutil,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(agent_zvapi_header_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME agent_zvapi_header_check COMMAND agent_zvapi_header_check)
set_tests_properties(agent_zvapi_header_check PROPERTIES LABELS unit)

# The core units linked straight into the tests, so the tests reach their internal state (slab, pool,
# suspension flags) that the library keeps hidden.
add_library(agent_core_units STATIC
  ${agent_share}/bucket_slab.cpp ${agent_share}/identity_table.cpp ${agent_share}/string_pool.cpp
  ${agent_share}/agent_tables.cpp ${agent_share}/suspension.cpp ${agent_share}/thread_local_record.cpp
  ${agent_share}/client_registry.cpp ${agent_share}/event_dispatcher.cpp ${agent_share}/table_iterators.cpp ${agent_share}/method_numbers.cpp
  ${agent_share}/thread_control.cpp ${CMAKE_CURRENT_LIST_DIR}/../src/unix/process_barrier.cpp)
target_include_directories(agent_core_units PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../include ${agent_share})
target_link_libraries(agent_core_units PUBLIC zvutil Threads::Threads)

zv_add_tests(DIR ${agent_core_tests} PREFIX agent_ LINK zv_testsupport agent_core_units
             CONCURRENCY suspension_stress_test method_numbers_test)

if(ZV_BUILD_BENCHMARKS)
  add_executable(agent_core_bench ${CMAKE_CURRENT_LIST_DIR}/../bench/agent_core_bench.cpp)
  target_link_libraries(agent_core_bench PRIVATE zorvakagent benchmark::benchmark Threads::Threads)
  set_target_properties(agent_core_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

# Through the library itself, as a client links it: its exports and the services that need start-up.
zv_add_tests(DIR ${agent_core_tests}/library PREFIX agent_ LINK zv_testsupport zorvakagent ${CMAKE_DL_LIBS})
target_compile_definitions(agent_exports_test PRIVATE ZV_AGENT_LIBRARY="$<TARGET_FILE:zorvakagent>")
