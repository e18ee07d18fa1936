# Tests of the profiler-interface adapter, the class-load hook and the AgentInfo natives: unit tests
# against the built library (synthetic JVMPI tables in child processes) and real-JVM tests.
set(agent_adapter_tests ${CMAKE_CURRENT_LIST_DIR}/adapter)

zv_add_tests(DIR ${agent_adapter_tests} PREFIX agent_ LINK zorvakagent ${CMAKE_DL_LIBS}
             INCLUDE ${agent_adapter_tests} ${CMAKE_CURRENT_LIST_DIR}/../src/zv12agent ${ZV_JNI_INCLUDE_DIRS})
