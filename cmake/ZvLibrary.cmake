# zv_add_library(<target> OUTPUT_NAME <name> EXPORTS <version-script> SOURCES <files...>)
# A shared library whose exported symbols are exactly those its version script names:
# hidden visibility keeps our own code in, the script keeps instantiated library templates out.
function(zv_add_library target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;EXPORTS" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_EXPORTS)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${ARG_EXPORTS}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ARG_EXPORTS})
  endif()
  target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  # Sibling libraries are found next to each other wherever build/lib is moved.
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN" INSTALL_RPATH "\$ORIGIN")
endfunction()
