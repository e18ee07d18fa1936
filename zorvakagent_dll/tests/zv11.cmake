# Classic-VM adapter tests, against a VM simulated in the tests (the instrumented classic VM exists
# nowhere else). Start-up loads the test profiler client through LD_LIBRARY_PATH.
set(agent_zv11_tests ${CMAKE_CURRENT_LIST_DIR}/zv11)
zv_add_tests(DIR ${agent_zv11_tests} PREFIX agent_ LINK zv_testsupport zorvakagent CONCURRENCY classic_monitor_stress_test
             INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../src/zv11agent ${CMAKE_CURRENT_LIST_DIR}/../src/share ${ZV_JNI_INCLUDE_DIRS})
if(TARGET agent_classic_adapter_test)
  set_tests_properties(agent_classic_adapter_test PROPERTIES
                       ENVIRONMENT "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/tests/clients")
  if(TARGET agent_test_client_profiler)
    add_dependencies(agent_classic_adapter_test agent_test_client_profiler)
  endif()
endif()
