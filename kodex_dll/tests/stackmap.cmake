# Stack-map frames, local-variable tables and type annotations of rebuilt method bodies.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/stackmap PREFIX kodex_ LINK kodex
             INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/tests/code)
