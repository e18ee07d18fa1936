# Tests of the newer class-file kinds (constants 15-20, invokedynamic, versions up to 69), and round
# trips over every class of the installed JDKs, all modules, extracted from their runtime images.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/modern PREFIX kodex_ LINK kodex
             INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/tests/classinfo)

# A JDK's classes, every module, extracted with jimage into the build tree; then kodex roundtrip over
# them must find nothing that differs and nothing it rejects.
function(kodex_add_jdk_roundtrip name java_home)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  if(NOT EXISTS ${java_home}/lib/modules OR NOT EXISTS ${java_home}/bin/jimage)
    return()
  endif()
  add_custom_command(
    OUTPUT ${dir}/.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${java_home}/bin/jimage extract --dir ${dir}/classes ${java_home}/lib/modules
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/.stamp
    DEPENDS ${java_home}/lib/modules
    COMMENT "Extracting every module of ${name} for the class-file corpus")
  add_custom_target(kodex_${name}_classes ALL DEPENDS ${dir}/.stamp)
  add_test(NAME kodex_roundtrip_${name} COMMAND kodex_tool roundtrip --strict ${dir}/classes)
  set_tests_properties(kodex_roundtrip_${name} PROPERTIES LABELS "unit;corpus" TIMEOUT 600)
endfunction()

# Over a minute each in a sanitizer's debug build, where java.base and the jars already take the same
# code through every kind; so they run in the normal build only.
if(ZV_SANITIZE STREQUAL "")
  kodex_add_jdk_roundtrip(jdk17_modules ${ZV_JAVA_HOME})
  if(ZV_JAVA25_HOME)
    kodex_add_jdk_roundtrip(jdk25_modules ${ZV_JAVA25_HOME})
  endif()
endif()

if(TARGET kodex_roundtrip_strict_test)
  add_dependencies(kodex_roundtrip_strict_test kodex_tool)
  target_compile_definitions(kodex_roundtrip_strict_test PRIVATE KODEX_TOOL="$<TARGET_FILE:kodex_tool>")
endif()
