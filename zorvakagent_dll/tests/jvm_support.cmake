# What the agent's real-JVM tests and the method-call benchmark share: the JVM-run header
# (agent_jvm_run.h, header only) and the class rewriting at the class-load hook that the rewriting
# clients link.
if(TARGET kodex)
  add_library(agent_hook_rewriter STATIC ${CMAKE_CURRENT_LIST_DIR}/jvm_support/hook_rewriter.cpp
              ${CMAKE_CURRENT_LIST_DIR}/jvm_support/numbered_instrumenter.cpp
              ${CMAKE_SOURCE_DIR}/tools/kodex/instrument_class.cpp)
  target_include_directories(agent_hook_rewriter PUBLIC ${CMAKE_CURRENT_LIST_DIR}/jvm_support
                             ${CMAKE_SOURCE_DIR}/tools/kodex)
  target_link_libraries(agent_hook_rewriter PUBLIC zorvakagent kodex)
  set_target_properties(agent_hook_rewriter PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
