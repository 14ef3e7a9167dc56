# LOREFIX.TXT, the manual for DOS and Windows users, in code page 437.
find_program(LOREFIX_ICONV iconv)
if(LOREFIX_ICONV)
  set(LOREFIX_DOS_MANUAL ${PROJECT_BINARY_DIR}/LOREFIX.TXT)
  add_custom_command(
    OUTPUT ${LOREFIX_DOS_MANUAL}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/dos_manual.sh ${PROJECT_SOURCE_DIR}/doc/lorefix-dos.txt
            ${LOREFIX_DOS_MANUAL}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/lorefix-dos.txt ${PROJECT_SOURCE_DIR}/cmake/dos_manual.sh
    COMMENT "Making LOREFIX.TXT"
    VERBATIM)
  add_custom_target(lorefix_txt ALL DEPENDS ${LOREFIX_DOS_MANUAL})
  message(STATUS "LOREFIX.TXT: built")
else()
  message(STATUS "LOREFIX.TXT: not built: iconv not found (apt-get install libc-bin)")
endif()
