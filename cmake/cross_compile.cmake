# Compiles sources for another system with custom commands, so that no host
# flag (sanitizers, build type) reaches them. Gives the objects, in `dir`,
# in the variable named by `objects`.
#   lorefix_cross_compile(objects SYSTEM compiler dir suffix "flags" sources...)
# Warnings are errors there as on the host where LOREFIX_WERROR asks for it.
function(lorefix_cross_compile objects system compiler dir suffix flags)
  if(LOREFIX_WERROR)
    list(APPEND flags -Werror)
  endif()
  file(MAKE_DIRECTORY ${dir})
  set(built)
  foreach(source ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    set(object ${dir}/${name}${suffix})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${compiler} ${flags} -MD -MF ${object}.d -c ${PROJECT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${source} for ${system}"
      VERBATIM)
    list(APPEND built ${object})
  endforeach()
  set(${objects} ${built} PARENT_SCOPE)
endfunction()
