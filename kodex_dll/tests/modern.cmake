# Tests of the newer class-file kinds (constants 15-20, invokedynamic, versions up to 69), and round
# trips over every class of the installed JDKs, all modules, extracted from their runtime images.
zv_add_tests(DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/modern PREFIX kodex_ LINK kodex zv_testsupport
             INCLUDE ${kodex_test_support})

# A corpus that this machine lacks still shows up in the test list, as skipped, with the reason.
function(kodex_add_skipped_roundtrip name reason)
  add_test(NAME kodex_roundtrip_${name} COMMAND sh -c "echo 'skipped: ${reason}'; exit 77")
  set_tests_properties(kodex_roundtrip_${name} PROPERTIES LABELS "unit;corpus" SKIP_RETURN_CODE 77)
endfunction()

# A JDK's classes, every module, extracted with jimage into the build tree; then kodex roundtrip over
# them must find nothing that differs and nothing it rejects.
function(kodex_add_jdk_roundtrip name java_home)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/corpus/${name})
  if(NOT EXISTS ${java_home}/lib/modules OR NOT EXISTS ${java_home}/bin/jimage)
    kodex_add_skipped_roundtrip(${name} "${java_home} has no runtime image to extract")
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
  else()
    message(STATUS "No JDK 25 under /usr/lib/jvm: its round-trip corpus test is skipped")
    kodex_add_skipped_roundtrip(jdk25_modules "no JDK 25 on this machine (set ZV_JAVA25_HOME to one)")
  endif()
endif()

if(TARGET kodex_roundtrip_strict_test)
  add_dependencies(kodex_roundtrip_strict_test kodex_tool)
  target_compile_definitions(kodex_roundtrip_strict_test PRIVATE KODEX_TOOL="$<TARGET_FILE:kodex_tool>")
endif()
