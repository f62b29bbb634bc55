# zoka_gzip(TARGET SOURCE OUTPUT): OUTPUT is SOURCE compressed with gzip -9n
# (no name, no time stamp, so that two builds give the same bytes), made
# whenever TARGET is built so that `cmake --install` after building only the
# programs finds it.
function(zoka_gzip target source output)
  find_program(ZOKA_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${output}
    COMMAND ${ZOKA_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  get_filename_component(name ${output} NAME)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_custom_target(${target}_${id} DEPENDS ${output})
  add_dependencies(${target} ${target}_${id})
endfunction()
