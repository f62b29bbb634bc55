# zoka_layer(TARGET MAY_INCLUDE layer... [QT]): the build of TARGET fails
# when one of its sources or headers includes a layer not listed (its own
# included) or, without QT, a Qt header. Layers link only downward, and
# this keeps their includes downward too.
function(zoka_layer target)
  cmake_parse_arguments(LAYER "QT" "" "MAY_INCLUDE" ${ARGN})
  file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-sources)
  string(REPLACE ";" "\n" lines "${files}")
  file(WRITE ${list_file} "${lines}\n")
  set(allowed ${own} ${LAYER_MAY_INCLUDE})
  string(REPLACE ";" "," allowed "${allowed}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${own} -DSOURCES_FILE=${list_file} -DALLOWED=${allowed}
            -DQT_ALLOWED=$<BOOL:${LAYER_QT}> -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
    DEPENDS ${files} ${list_file} ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
    COMMENT "Checking the includes of the ${own} layer"
    VERBATIM)
  add_custom_target(${target}_layer_check DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer_check)
endfunction()
