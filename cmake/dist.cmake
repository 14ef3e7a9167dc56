# The release archives: lorefix-VERSION-dos-windows.zip, with the DOS and the
# Windows program and the manual as a DOS text file, all under 8.3 names; and
# lorefix-VERSION-linux-x86_64.tar.gz, with the static lorefix and its manual
# page. Made by the normal build, and by `--target dist`.
if(NOT LOREFIX_DOS_MANUAL)
  message(STATUS "iconv not found: no release archives")
  return()
endif()

set(dist_dir ${PROJECT_BINARY_DIR}/dist)
set(dos_stage ${dist_dir}/dos-windows)
set(linux_name lorefix-${PROJECT_VERSION}-linux-x86_64)
set(linux_stage ${dist_dir}/${linux_name})
set(LOREFIX_DOS_ZIP ${dist_dir}/lorefix-${PROJECT_VERSION}-dos-windows.zip)
set(LOREFIX_LINUX_TAR ${dist_dir}/${linux_name}.tar.gz)
file(MAKE_DIRECTORY ${dos_stage} ${linux_stage})

add_custom_command(
  OUTPUT ${LOREFIX_DOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/LOREFIX.COM ${dos_stage}/LOREFIX.COM
  COMMAND ${CMAKE_COMMAND} -E copy ${LOREFIX_EXE} ${dos_stage}/LOREFIX.EXE
  COMMAND ${CMAKE_COMMAND} -E copy ${LOREFIX_DOS_MANUAL} ${dos_stage}/LOREFIX.TXT
  COMMAND ${CMAKE_COMMAND} -E tar cf ${LOREFIX_DOS_ZIP} --format=zip LOREFIX.COM LOREFIX.EXE
          LOREFIX.TXT
  WORKING_DIRECTORY ${dos_stage}
  DEPENDS lorefix_com lorefix_exe lorefix_txt ${PROJECT_BINARY_DIR}/LOREFIX.COM ${LOREFIX_EXE}
          ${LOREFIX_DOS_MANUAL}
  COMMENT "Packing the DOS and Windows archive"
  VERBATIM)

add_custom_command(
  OUTPUT ${LOREFIX_LINUX_TAR}
  COMMAND ${CMAKE_STRIP} -o ${linux_stage}/lorefix $<TARGET_FILE:lorefix>
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/lorefix.1 ${linux_stage}/lorefix.1
  COMMAND ${CMAKE_COMMAND} -E tar czf ${LOREFIX_LINUX_TAR} ${linux_name}
  WORKING_DIRECTORY ${dist_dir}
  DEPENDS lorefix $<TARGET_FILE:lorefix> ${PROJECT_SOURCE_DIR}/doc/lorefix.1
  COMMENT "Packing the Linux archive"
  VERBATIM)

add_custom_target(dist ALL DEPENDS ${LOREFIX_DOS_ZIP} ${LOREFIX_LINUX_TAR})
