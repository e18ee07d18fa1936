# Agent start-up tests: the configuration and the flag word.
set(agent_startup_tests ${CMAKE_CURRENT_LIST_DIR}/startup)
zv_add_tests(DIR ${agent_startup_tests} PREFIX agent_ LINK zorvakagent CONCURRENCY config_test)
