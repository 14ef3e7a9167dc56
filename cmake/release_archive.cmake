# Release archives that two builds of one commit make byte for byte alike:
# modes, owner and time are set, not taken from the files (see
# tools/release_archive.cpp).
#   lorefix_release_archive(OUT zip|tgz ENTRIES MODE NAME PATH... DEPENDS ...)
include_guard(GLOBAL)
add_executable(release_archive ${PROJECT_SOURCE_DIR}/tools/release_archive.cpp)
# It packs three small archives: made quickly matters more than running
# quickly, as the archives wait for it on the run command's longest path.
target_compile_options(release_archive PRIVATE -O0)
set(release_time_depends)
if(EXISTS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
  set(release_time_depends ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)  # a new commit, a new time
endif()

function(lorefix_release_archive out format)
  cmake_parse_arguments(A "" "" "ENTRIES;DEPENDS" ${ARGN})
  get_filename_component(name ${out} NAME)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/release_archive.sh $<TARGET_FILE:release_archive>
            ${PROJECT_SOURCE_DIR} ${LOREFIX_SOURCE_DATE} ${format} ${out} ${A_ENTRIES}
    DEPENDS release_archive ${PROJECT_SOURCE_DIR}/cmake/release_archive.sh
            ${PROJECT_SOURCE_DIR}/cmake/source_time.sh ${A_DEPENDS}
            ${release_time_depends}
    COMMENT "Packing ${name}"
    VERBATIM)
endfunction()
