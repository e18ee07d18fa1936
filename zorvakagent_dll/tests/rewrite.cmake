# Real-JVM tests of the rewritten-class path: a client that instruments the test program's classes
# through the class-load hook with libkodex, the program compiled and downgraded to version 49 (no
# stack maps) at build time, and runs with and without the agent.
set(agent_rewrite_tests ${CMAKE_CURRENT_LIST_DIR}/rewrite)

if(TARGET kodex)
  # The client is the "coverage" library, alone in its directory (found through LD_LIBRARY_PATH).
  set(agent_rewrite_client_dir ${CMAKE_BINARY_DIR}/tests/rewrite_client)
  add_library(agent_rewrite_client SHARED ${agent_rewrite_tests}/clients/rewriting_client.cpp)
  target_link_libraries(agent_rewrite_client PRIVATE agent_hook_rewriter)
  set_target_properties(agent_rewrite_client PROPERTIES OUTPUT_NAME coverage
                        LIBRARY_OUTPUT_DIRECTORY ${agent_rewrite_client_dir})

  add_executable(agent_rewrite_downgrade ${agent_rewrite_tests}/tools/downgrade_classes.cpp)
  target_include_directories(agent_rewrite_downgrade PRIVATE ${CMAKE_SOURCE_DIR}/kodex_dll/tests/code)
  set_target_properties(agent_rewrite_downgrade PROPERTIES OUTPUT_NAME downgrade_classes
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

  set(agent_rewrite_sources ${agent_rewrite_tests}/java/rw/RewriteProgram.java
      ${agent_rewrite_tests}/java/rw/Tally.java ${agent_rewrite_tests}/java/rw/Worker.java
      ${agent_rewrite_tests}/java/other/Untouched.java)
  set(agent_rewrite_javac_dir ${CMAKE_CURRENT_BINARY_DIR}/rewrite_classes_javac)
  set(agent_rewrite_classes ${CMAKE_CURRENT_BINARY_DIR}/rewrite_classes)
  set(agent_rewrite_stamp ${agent_rewrite_classes}/rw/RewriteProgram.class)
  # rw.island.Island lives off the class path; the program loads it through a loader of its own.
  set(agent_rewrite_island_source ${agent_rewrite_tests}/java/island/rw/island/Island.java)
  set(agent_rewrite_island_javac_dir ${CMAKE_CURRENT_BINARY_DIR}/rewrite_island_javac)
  set(agent_rewrite_island_classes ${CMAKE_CURRENT_BINARY_DIR}/rewrite_island)
  add_custom_command(OUTPUT ${agent_rewrite_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${agent_rewrite_javac_dir} ${agent_rewrite_classes}
            ${agent_rewrite_island_javac_dir} ${agent_rewrite_island_classes}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${agent_rewrite_javac_dir} ${agent_rewrite_island_javac_dir}
    COMMAND ${ZV_JAVAC} --release 8 -g -d ${agent_rewrite_javac_dir} ${agent_rewrite_sources}
    COMMAND ${ZV_JAVAC} --release 8 -g -d ${agent_rewrite_island_javac_dir} ${agent_rewrite_island_source}
    COMMAND $<TARGET_FILE:agent_rewrite_downgrade> ${agent_rewrite_javac_dir} ${agent_rewrite_classes}
    COMMAND $<TARGET_FILE:agent_rewrite_downgrade> ${agent_rewrite_island_javac_dir} ${agent_rewrite_island_classes}
    DEPENDS ${agent_rewrite_sources} ${agent_rewrite_island_source} agent_rewrite_downgrade
    COMMENT "Compiling and downgrading the rewrite test program")
  add_custom_target(agent_rewrite_classes DEPENDS ${agent_rewrite_stamp})

  zv_add_tests(DIR ${agent_rewrite_tests} PREFIX agent_ LINK zv_testsupport zorvakagent JVM rewritten_class_test
               INCLUDE ${agent_rewrite_tests} ${CMAKE_CURRENT_LIST_DIR}/jvm_support)
  if(TARGET agent_rewritten_class_test)
    add_dependencies(agent_rewritten_class_test zorvakagent agent_rewrite_client agent_rewrite_classes
                     zvagentinfo_jar)
    target_compile_definitions(agent_rewritten_class_test PRIVATE
      ZV_AGENT="$<TARGET_FILE:zorvakagent>"
      ZV_REWRITE_CLIENT_DIR="${agent_rewrite_client_dir}" ZV_REWRITE_CLASSES="${agent_rewrite_classes}"
      ZV_REWRITE_ISLAND_CLASSES="${agent_rewrite_island_classes}"
      ZV_REWRITE_SOURCES="${agent_rewrite_tests}/java")
  endif()
endif()
