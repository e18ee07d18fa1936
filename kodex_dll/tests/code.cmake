# Instructions, the code change table, method code, exception and line tables, basic blocks, insertion.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/code PREFIX kodex_ LINK kodex)
