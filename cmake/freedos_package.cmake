# LOREFIX.ZIP, the FreeDOS package, where LOREFIX.COM and LOREFIX.TXT are
# built: laid out as FreeDOS's package tools install it, under 8.3 names,
#   APPINFO/LOREFIX.LSM        what the package is (Begin3 ... End)
#   BIN/LOREFIX.COM            the program
#   DOC/LOREFIX/LOREFIX.TXT    its manual
#   SOURCE/LOREFIX/SOURCES.ZIP the sources, under their own names
# Both zips are made by the release archives' packer, so two builds of the
# same sources make the same bytes.
if(NOT TARGET lorefix_com OR NOT TARGET lorefix_txt)
  message(STATUS "LOREFIX.ZIP: not built: it needs LOREFIX.COM and LOREFIX.TXT")
  return()
endif()
set(freedos_dir ${PROJECT_BINARY_DIR}/freedos)
execute_process(COMMAND date -u -d @${LOREFIX_SOURCE_DATE} +%Y-%m-%d OUTPUT_VARIABLE lsm_date
  OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/cmake/freedos/LOREFIX.LSM.in ${freedos_dir}/LOREFIX.LSM @ONLY
  NEWLINE_STYLE DOS)

# The sources that build the programs and their documents (the tests, which
# run on Linux alone, stay with the source archive). The sources' folder is
# named in the patterns as it stands: a [, * or ? in its name is matched as
# itself, as a [...] of its own, where as a pattern it would match other
# folders' names and leave out every file.
string(REGEX REPLACE "([[*?])" "[\\1]" source_pattern "${PROJECT_SOURCE_DIR}")
file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
  ${source_pattern}/cmake/* ${source_pattern}/doc/* ${source_pattern}/src/* ${source_pattern}/tools/*)
set(source_entries)
set(source_files)
foreach(file CMakeLists.txt CMakePresets.json README.md ${sources})
  list(APPEND source_entries 644 ${file} ${PROJECT_SOURCE_DIR}/${file})
  list(APPEND source_files ${PROJECT_SOURCE_DIR}/${file})
endforeach()
set(sources_zip ${freedos_dir}/SOURCES.ZIP)

set(LOREFIX_FREEDOS_ZIP ${dist_dir}/LOREFIX.ZIP)
lorefix_release_archive(${LOREFIX_FREEDOS_ZIP} zip
  ENTRIES 755 APPINFO/ - 644 APPINFO/LOREFIX.LSM ${freedos_dir}/LOREFIX.LSM
          755 BIN/ - 755 BIN/LOREFIX.COM ${PROJECT_BINARY_DIR}/LOREFIX.COM
          755 DOC/ - 755 DOC/LOREFIX/ - 644 DOC/LOREFIX/LOREFIX.TXT ${LOREFIX_DOS_MANUAL}
          755 SOURCE/ - 755 SOURCE/LOREFIX/ - 644 SOURCE/LOREFIX/SOURCES.ZIP ${sources_zip}
  DEPENDS lorefix_com lorefix_txt ${freedos_dir}/LOREFIX.LSM ${PROJECT_BINARY_DIR}/LOREFIX.COM
          ${LOREFIX_DOS_MANUAL} ${source_files}
  INNER ${sources_zip} ${source_entries})
list(APPEND made ${LOREFIX_FREEDOS_ZIP})
message(STATUS "LOREFIX.ZIP: built")
