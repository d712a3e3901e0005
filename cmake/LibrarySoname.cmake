# velmaro_soname(<out-var> <library file>): the soname recorded in a shared
# library, which is what a program linked to it would load. Code that loads a
# system library on first use (dlopen) asks for exactly that name.
function(velmaro_soname out library)
  execute_process(COMMAND readelf -d "${library}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "no soname in ${library}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
