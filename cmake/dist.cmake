# The release archives: lorefix-VERSION-dos-windows.zip, with the DOS and the
# Windows program and the manual as a DOS text file, all under 8.3 names; and
# lorefix-VERSION-linux-x86_64.tar.gz, with the static lorefix and its manual
# page. Made by the normal build, and by `--target dist`; two builds of one
# commit make them byte for byte alike.
if(NOT LOREFIX_DOS_MANUAL)
  message(STATUS "iconv not found: no release archives")
  return()
endif()

set(dist_dir ${PROJECT_BINARY_DIR}/dist)
set(linux_name lorefix-${PROJECT_VERSION}-linux-x86_64)
set(LOREFIX_DOS_ZIP ${dist_dir}/lorefix-${PROJECT_VERSION}-dos-windows.zip)
set(LOREFIX_LINUX_TAR ${dist_dir}/${linux_name}.tar.gz)
file(MAKE_DIRECTORY ${dist_dir})
include(${PROJECT_SOURCE_DIR}/cmake/release_archive.cmake)

lorefix_release_archive(${LOREFIX_DOS_ZIP} zip
  ENTRIES 755 LOREFIX.COM ${PROJECT_BINARY_DIR}/LOREFIX.COM
          755 LOREFIX.EXE ${LOREFIX_EXE}
          644 LOREFIX.TXT ${LOREFIX_DOS_MANUAL}
  DEPENDS lorefix_com lorefix_exe lorefix_txt ${PROJECT_BINARY_DIR}/LOREFIX.COM ${LOREFIX_EXE}
          ${LOREFIX_DOS_MANUAL})

# The program as shipped is stripped; dist/ holds the archives alone.
set(stripped ${PROJECT_BINARY_DIR}/lorefix.stripped)
add_custom_command(
  OUTPUT ${stripped}
  COMMAND ${CMAKE_STRIP} -o ${stripped} $<TARGET_FILE:lorefix>
  DEPENDS lorefix $<TARGET_FILE:lorefix>
  COMMENT "Stripping lorefix"
  VERBATIM)
lorefix_release_archive(${LOREFIX_LINUX_TAR} tgz
  ENTRIES 755 ${linux_name}/ -
          755 ${linux_name}/lorefix ${stripped}
          644 ${linux_name}/lorefix.1 ${PROJECT_SOURCE_DIR}/doc/lorefix.1
  DEPENDS ${stripped} ${PROJECT_SOURCE_DIR}/doc/lorefix.1)

add_custom_target(dist ALL DEPENDS ${LOREFIX_DOS_ZIP} ${LOREFIX_LINUX_TAR})
