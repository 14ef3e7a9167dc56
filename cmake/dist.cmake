# The release archives, made by the normal build and by `--target dist`, each
# where what it holds is built; two builds of the same sources make them
# byte for byte alike:
# - lorefix-VERSION-linux-x86_64.tar.gz, the static lorefix and its manual
#   page;
# - lorefix-VERSION-dos-windows.zip, the DOS and the Windows program and the
#   manual as a DOS text file, all under 8.3 names;
# - lorefix-VERSION-web.zip, the page and the Node runner with the program
#   it runs (target dist_web);
# - LOREFIX.ZIP, the FreeDOS package (cmake/freedos_package.cmake);
# - lorefix_VERSION-1_ARCH.deb, the Debian package (cmake/deb_package.cmake).
set(dist_dir ${PROJECT_BINARY_DIR}/dist)
file(MAKE_DIRECTORY ${dist_dir})
include(${PROJECT_SOURCE_DIR}/cmake/release_archive.cmake)
set(made)

# The program as shipped (and installed) is stripped; dist/ holds the
# archives alone.
set(linux_name lorefix-${PROJECT_VERSION}-linux-x86_64)
set(LOREFIX_LINUX_TAR ${dist_dir}/${linux_name}.tar.gz)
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
list(APPEND made ${LOREFIX_LINUX_TAR})
message(STATUS "${linux_name}.tar.gz: built")

set(dos_zip_name lorefix-${PROJECT_VERSION}-dos-windows.zip)
if(TARGET lorefix_com AND TARGET lorefix_exe AND TARGET lorefix_txt)
  set(LOREFIX_DOS_ZIP ${dist_dir}/${dos_zip_name})
  lorefix_release_archive(${LOREFIX_DOS_ZIP} zip
    ENTRIES 755 LOREFIX.COM ${PROJECT_BINARY_DIR}/LOREFIX.COM
            755 LOREFIX.EXE ${LOREFIX_EXE}
            644 LOREFIX.TXT ${LOREFIX_DOS_MANUAL}
    DEPENDS lorefix_com lorefix_exe lorefix_txt ${PROJECT_BINARY_DIR}/LOREFIX.COM ${LOREFIX_EXE}
            ${LOREFIX_DOS_MANUAL})
  list(APPEND made ${LOREFIX_DOS_ZIP})
  message(STATUS "${dos_zip_name}: built")
else()
  message(STATUS "${dos_zip_name}: not built: it needs LOREFIX.COM, LOREFIX.TXT and lorefix.exe")
endif()
include(${PROJECT_SOURCE_DIR}/cmake/freedos_package.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/deb_package.cmake)
add_custom_target(dist ALL DEPENDS ${made})

set(web_zip_name lorefix-${PROJECT_VERSION}-web.zip)
if(TARGET lorefix_web)
  set(LOREFIX_WEB_ZIP ${dist_dir}/${web_zip_name})
  lorefix_release_archive(${LOREFIX_WEB_ZIP} zip
    ENTRIES 644 lorefix.html ${LOREFIX_HTML}
            644 run_node.js ${LOREFIX_WEB_RUNNER}
            644 lorefix.js ${LOREFIX_WEB_SCRIPT}
            644 lorefix.wasm ${LOREFIX_WASM}
    # The target first, so that the page is never made by two targets at once.
    DEPENDS lorefix_web ${LOREFIX_HTML} ${LOREFIX_WEB_RUNNER} ${LOREFIX_WEB_SCRIPT} ${LOREFIX_WASM})
  add_custom_target(dist_web ALL DEPENDS ${LOREFIX_WEB_ZIP})
  message(STATUS "${web_zip_name}: built")
else()
  message(STATUS "${web_zip_name}: not built: it needs lorefix.html")
endif()
