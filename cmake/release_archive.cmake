# Release archives that two builds of one commit make byte for byte alike:
# modes, owner and time are set, not taken from the files (see
# tools/release_archive.cpp).
#   lorefix_release_archive(OUT zip|tgz ENTRIES MODE NAME PATH... DEPENDS ...)
include_guard(GLOBAL)
add_executable(release_archive ${PROJECT_SOURCE_DIR}/tools/release_archive.cpp)
# It packs three small archives: made quickly matters more than running
# quickly, as the archives wait for it on the run command's longest path.
target_compile_options(release_archive PRIVATE -O0)
# A new commit, a new time: the archives depend on the log of HEAD, which
# a worktree keeps in the repository's own .git.
set(release_time_depends)
find_program(LOREFIX_GIT git)
if(LOREFIX_GIT)
  execute_process(COMMAND ${LOREFIX_GIT} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE found ERROR_QUIET)
  if(found EQUAL 0 AND EXISTS "${head_log}")
    set(release_time_depends ${head_log})
  endif()
endif()

function(lorefix_release_archive out format)
  cmake_parse_arguments(A "" "" "ENTRIES;DEPENDS;INNER" ${ARGN})
  get_filename_component(name ${out} NAME)
  # INNER ZIP MODE NAME PATH...: a zip that OUT holds, packed by the same
  # command just before it, so that it never keeps an older time than OUT.
  set(inner_command)
  set(inner_out)
  if(A_INNER)
    list(POP_FRONT A_INNER inner_out)
    set(inner_command COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release_archive.sh $<TARGET_FILE:release_archive>
            ${PROJECT_SOURCE_DIR} ${LOREFIX_SOURCE_DATE} zip ${inner_out} ${A_INNER})
  endif()
  add_custom_command(
    OUTPUT ${out} ${inner_out}
    ${inner_command}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release_archive.sh $<TARGET_FILE:release_archive>
            ${PROJECT_SOURCE_DIR} ${LOREFIX_SOURCE_DATE} ${format} ${out} ${A_ENTRIES}
    DEPENDS release_archive ${PROJECT_SOURCE_DIR}/cmake/release_archive.sh
            ${PROJECT_SOURCE_DIR}/cmake/source_time.sh ${A_DEPENDS}
            ${release_time_depends}
    COMMENT "Packing ${name}"
    VERBATIM)
endfunction()
