# The JVMPI provider over JVMTI: an object library that any agent library links, plus the holder-class
# archive build/java/zvagentinfo.jar that Agent_OnLoad puts on the boot class path.
set(ZV_HOLDER_ARCHIVE zvagentinfo.jar)
set(zv_jvmti_sources
    agent_onload.cpp
    caller_method.cpp
    class_load_report.cpp
    class_signature.cpp
    event_switchboard.cpp
    gc_event_relay.cpp
    heap_dump.cpp
    jvmpi_javavm.cpp
    jvmpi_services.cpp
    jvmti_provider.cpp
    line_table.cpp
    monitor_dump.cpp
)
list(TRANSFORM zv_jvmti_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
# The parts that need no VM (signatures, line tables, the collector relay, the event switchboard) also
# form a small library of their own for unit tests.
set(zv_jvmti_pure_sources ${CMAKE_CURRENT_LIST_DIR}/class_signature.cpp ${CMAKE_CURRENT_LIST_DIR}/line_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/gc_event_relay.cpp ${CMAKE_CURRENT_LIST_DIR}/event_switchboard.cpp)
add_library(zvjvmti_provider_pure STATIC ${zv_jvmti_pure_sources})
target_link_libraries(zvjvmti_provider_pure PUBLIC Threads::Threads)
target_include_directories(zvjvmti_provider_pure
  PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/src/zv12agent ${ZV_JNI_INCLUDE_DIRS})
add_library(zvjvmti_provider OBJECT ${zv_jvmti_sources})
target_include_directories(zvjvmti_provider
  PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/src/zv12agent ${ZV_JNI_INCLUDE_DIRS})
target_compile_definitions(zvjvmti_provider PRIVATE ZV_HOLDER_ARCHIVE="${ZV_HOLDER_ARCHIVE}")
set_target_properties(zvjvmti_provider PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(zv_agentinfo_source ${CMAKE_CURRENT_SOURCE_DIR}/java/com/vdx/zorvak/agentinfo/AgentInfo.java)
set(zv_agentinfo_classes ${CMAKE_CURRENT_BINARY_DIR}/agentinfo_classes)
set(zv_agentinfo_jar ${ZV_JAVA_OUTPUT_DIRECTORY}/${ZV_HOLDER_ARCHIVE})
add_custom_command(OUTPUT ${zv_agentinfo_jar}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zv_agentinfo_classes}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zv_agentinfo_classes} ${ZV_JAVA_OUTPUT_DIRECTORY}
  COMMAND ${ZV_JAVAC} --release 17 -d ${zv_agentinfo_classes} ${zv_agentinfo_source}
  COMMAND ${ZV_JAR} cf ${zv_agentinfo_jar} -C ${zv_agentinfo_classes} .
  DEPENDS ${zv_agentinfo_source}
  COMMENT "Building ${ZV_HOLDER_ARCHIVE}")
add_custom_target(zvagentinfo_jar ALL DEPENDS ${zv_agentinfo_jar})
add_dependencies(zvjvmti_provider zvagentinfo_jar)

target_sources(zorvakagent PRIVATE $<TARGET_OBJECTS:zvjvmti_provider>)
add_dependencies(zorvakagent zvjvmti_provider)
