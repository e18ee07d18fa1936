# Tests of the frame, the containers, the byte streams and the signatures.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/utilities PREFIX kodex_ LINK kodex zv_testsupport
             CONCURRENCY thread_state_test
             INCLUDE ${kodex_test_support})
