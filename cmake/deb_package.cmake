# The Debian package, where dpkg-deb is found: lorefix_VERSION-1_ARCH.deb in
# dist/, with lorefix (stripped) and its manual page, the documents Debian
# asks for, and what the build made for the other systems under
# /usr/share/lorefix (see cmake/deb_package.sh).
find_program(LOREFIX_DPKG_DEB dpkg-deb)
find_program(LOREFIX_DPKG dpkg)
set(deb_arch amd64)
if(LOREFIX_DPKG)
  execute_process(COMMAND ${LOREFIX_DPKG} --print-architecture OUTPUT_VARIABLE deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(deb_version ${PROJECT_VERSION}-1)
set(deb_name lorefix_${deb_version}_${deb_arch}.deb)
if(NOT LOREFIX_DPKG_DEB)
  message(STATUS "${deb_name}: not built: dpkg-deb not found (apt-get install dpkg)")
  return()
endif()
# It declares no dependency: it holds the static program, as the Linux
# archive does.
if(NOT LOREFIX_STATIC)
  message(STATUS "${deb_name}: not built: it holds the static program (LOREFIX_STATIC)")
  return()
endif()
set(LOREFIX_DEB ${dist_dir}/${deb_name})
set(debian ${PROJECT_SOURCE_DIR}/cmake/debian)
set(doc usr/share/doc/lorefix)
set(deb_entries
  755 usr/bin/lorefix ${stripped}
  644 usr/share/man/man1/lorefix.1.gz ${PROJECT_SOURCE_DIR}/doc/lorefix.1
  644 ${doc}/copyright ${debian}/copyright
  644 ${doc}/changelog.Debian.gz ${debian}/changelog
  644 usr/share/lintian/overrides/lorefix ${debian}/lintian-overrides)
set(deb_depends ${stripped} ${PROJECT_SOURCE_DIR}/doc/lorefix.1 ${debian}/copyright ${debian}/changelog
  ${debian}/control ${debian}/lintian-overrides)
if(TARGET lorefix_txt)
  list(APPEND deb_entries 644 ${doc}/LOREFIX.TXT ${LOREFIX_DOS_MANUAL})
  list(APPEND deb_depends lorefix_txt ${LOREFIX_DOS_MANUAL})
endif()
if(TARGET lorefix_com)
  list(APPEND deb_entries 644 usr/share/lorefix/LOREFIX.COM ${PROJECT_BINARY_DIR}/LOREFIX.COM)
  list(APPEND deb_depends lorefix_com ${PROJECT_BINARY_DIR}/LOREFIX.COM)
endif()
if(TARGET lorefix_exe)
  list(APPEND deb_entries 644 usr/share/lorefix/lorefix.exe ${LOREFIX_EXE})
  list(APPEND deb_depends lorefix_exe ${LOREFIX_EXE})
endif()
if(TARGET lorefix_web)
  foreach(file ${LOREFIX_HTML} ${LOREFIX_WEB_RUNNER} ${LOREFIX_WEB_SCRIPT} ${LOREFIX_WASM})
    get_filename_component(name ${file} NAME)
    list(APPEND deb_entries 644 usr/share/lorefix/${name} ${file})
  endforeach()
  list(APPEND deb_depends lorefix_web ${LOREFIX_HTML} ${LOREFIX_WEB_RUNNER} ${LOREFIX_WEB_SCRIPT} ${LOREFIX_WASM})
endif()
add_custom_command(
  OUTPUT ${LOREFIX_DEB}
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/deb_package.sh ${PROJECT_SOURCE_DIR} ${LOREFIX_SOURCE_DATE}
          ${LOREFIX_DEB} ${PROJECT_BINARY_DIR}/deb ${deb_version} ${deb_arch} ${deb_entries}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/deb_package.sh ${PROJECT_SOURCE_DIR}/cmake/source_time.sh
          ${deb_depends} ${release_time_depends}
  COMMENT "Packing ${deb_name}"
  VERBATIM)
list(APPEND made ${LOREFIX_DEB})
message(STATUS "${deb_name}: built")
