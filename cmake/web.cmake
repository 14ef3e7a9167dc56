# lorefix.wasm and its page lorefix.html: the same core compiled freestanding
# for wasm32 with clang and wasm-ld (no C library, no heap), with custom
# commands like the other cross builds, so that no host flag reaches it.
find_program(LOREFIX_CLANG NAMES clang clang-14)
find_program(LOREFIX_WASM_LD NAMES wasm-ld wasm-ld-14)
find_program(LOREFIX_BASE64 base64)
if(NOT LOREFIX_CLANG OR NOT LOREFIX_WASM_LD OR NOT LOREFIX_BASE64)
  message(STATUS "lorefix.wasm and lorefix.html: not built: clang or wasm-ld not found (apt-get install clang lld)")
  return()
endif()
execute_process(COMMAND ${LOREFIX_CLANG} --target=wasm32 -ffreestanding -x c -c /dev/null -o /dev/null
  RESULT_VARIABLE wasm_target OUTPUT_QUIET ERROR_QUIET)
if(NOT wasm_target EQUAL 0)
  message(STATUS "lorefix.wasm and lorefix.html: not built: ${LOREFIX_CLANG} cannot build for wasm32")
  return()
endif()
get_filename_component(wasm_ld_dir ${LOREFIX_WASM_LD} DIRECTORY)

set(web_flags
  --target=wasm32 -std=c++20 -Oz -flto -ffreestanding -nostdlib
  -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -Wall -Wextra -Wpedantic -I${PROJECT_SOURCE_DIR}/src)

set(web_dir ${PROJECT_BINARY_DIR}/web)
file(MAKE_DIRECTORY ${web_dir})
include(${PROJECT_SOURCE_DIR}/cmake/cross_compile.cmake)
lorefix_cross_compile(web_objects WebAssembly ${LOREFIX_CLANG} ${web_dir} .o "${web_flags}"
  src/lorefix.cpp src/target_file.cpp src/console.cpp src/run_end.cpp src/cp437.cpp
  src/web/platform_web.cpp)

set(LOREFIX_WASM ${web_dir}/lorefix.wasm)
set(LOREFIX_HTML ${web_dir}/lorefix.html)
set(LOREFIX_WEB_RUNNER ${web_dir}/run_node.js)
set(LOREFIX_WEB_SCRIPT ${web_dir}/lorefix.js)
# Linked in its own folder under a relative name: wasm-ld writes a temporary
# file first, whose name it makes by replacing every '%' in the path, so an
# absolute path with a '%' in a folder's name would name a folder that is
# not there.
add_custom_command(
  OUTPUT ${LOREFIX_WASM}
  COMMAND ${LOREFIX_CLANG} ${web_flags} -B${wasm_ld_dir} -fuse-ld=lld
          -Wl,--no-entry -Wl,--export=__heap_base -Wl,--gc-sections -Wl,--strip-all
          -Wl,-z,stack-size=16384 -o lorefix.wasm ${web_objects}
  COMMAND ${CMAKE_COMMAND} -DFILE=${LOREFIX_WASM} -DBUDGET=8192
          -P ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  DEPENDS ${web_objects} ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  WORKING_DIRECTORY ${web_dir}
  COMMENT "Linking lorefix.wasm"
  VERBATIM)

# The page: one file, the script and the program inlined, so that it works
# opened straight from disk.
add_custom_command(
  OUTPUT ${LOREFIX_HTML} ${LOREFIX_WEB_RUNNER} ${LOREFIX_WEB_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/web/lorefix.js ${LOREFIX_WEB_SCRIPT}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/web/run_node.js ${LOREFIX_WEB_RUNNER}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/src/web/page.html
          -DSCRIPT=${PROJECT_SOURCE_DIR}/src/web/lorefix.js
          -DLOGIC=${PROJECT_SOURCE_DIR}/src/web/page_logic.js -DWASM=${LOREFIX_WASM}
          -DBASE64=${LOREFIX_BASE64} -DOUT=${LOREFIX_HTML}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_page.cmake
  COMMAND ${CMAKE_COMMAND} -DFILE=${LOREFIX_HTML} -DBUDGET=65536
          -P ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  DEPENDS ${LOREFIX_WASM} ${PROJECT_SOURCE_DIR}/src/web/page.html
          ${PROJECT_SOURCE_DIR}/src/web/lorefix.js ${PROJECT_SOURCE_DIR}/src/web/page_logic.js
          ${PROJECT_SOURCE_DIR}/src/web/run_node.js
          ${PROJECT_SOURCE_DIR}/cmake/web_page.cmake ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  COMMENT "Making lorefix.html"
  VERBATIM)
add_custom_target(lorefix_web ALL DEPENDS ${LOREFIX_HTML} ${LOREFIX_WEB_RUNNER} ${LOREFIX_WEB_SCRIPT})

message(STATUS "lorefix.wasm and lorefix.html: built")
