# The fuzz target: the core over an in-memory system (tests/fuzz), built with
# clang's libFuzzer and its sanitizers, with custom commands like the other
# builds for another system, so that no host flag reaches it. The core's
# objects are kept in a folder of their own, so that the link can gather
# their variables into one section, which the target restores before each
# run (tests/fuzz/core_state.ld).
find_program(LOREFIX_FUZZ_CXX NAMES clang++ clang++-14)
find_program(LOREFIX_FUZZ_LLD NAMES ld.lld ld.lld-14)
if(LOREFIX_FUZZ_CXX AND LOREFIX_FUZZ_LLD)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp
    "#include <stddef.h>\n#include <stdint.h>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${LOREFIX_FUZZ_CXX} -fsanitize=fuzzer,address,undefined -fuse-ld=lld
                          -Wl,-T,${PROJECT_SOURCE_DIR}/tests/fuzz/core_state.ld
                          ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe.cpp -o ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe
    RESULT_VARIABLE fuzz_probe OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT LOREFIX_FUZZ_CXX OR NOT LOREFIX_FUZZ_LLD OR NOT fuzz_probe EQUAL 0)
  message(STATUS "clang with -fsanitize=fuzzer not found: no fuzz target (apt-get install clang lld)")
  set(LOREFIX_FUZZ "")
  return()
endif()

set(fuzz_flags
  -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
  -fno-omit-frame-pointer -fdata-sections -Wall -Wextra -Wpedantic
  -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests)
set(fuzz_dir ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
include(${PROJECT_SOURCE_DIR}/cmake/cross_compile.cmake)
lorefix_cross_compile(fuzz_core "the fuzz target" ${LOREFIX_FUZZ_CXX} ${fuzz_dir}/fuzzcore .o "${fuzz_flags}"
  src/lorefix.cpp src/target_file.cpp src/console.cpp src/run_end.cpp)
lorefix_cross_compile(fuzz_harness "the fuzz target" ${LOREFIX_FUZZ_CXX} ${fuzz_dir} .o "${fuzz_flags}"
  tests/fuzz/core_fuzz.cpp)
set(LOREFIX_FUZZ ${fuzz_dir}/core_fuzz)
set(script ${PROJECT_SOURCE_DIR}/tests/fuzz/core_state.ld)
add_custom_command(
  OUTPUT ${LOREFIX_FUZZ}
  COMMAND ${LOREFIX_FUZZ_CXX} -fsanitize=fuzzer,address,undefined -fuse-ld=lld -Wl,-T,${script}
          -o ${LOREFIX_FUZZ} ${fuzz_harness} ${fuzz_core}
  DEPENDS ${fuzz_harness} ${fuzz_core} ${script}
  COMMENT "Linking the fuzz target"
  VERBATIM)
add_custom_target(core_fuzz ALL DEPENDS ${LOREFIX_FUZZ})
