# Builds LOREFIX.COM with custom commands, so that no host flag (sanitizers,
# build type) reaches it.
# Where that cannot be had (no GCC, or a GCC for another processor), the
# rest builds without it.
find_program(LOREFIX_DOS_CXX NAMES g++)
if(LOREFIX_DOS_CXX)
  execute_process(COMMAND ${LOREFIX_DOS_CXX} -m16 -march=i386 -ffreestanding -x c++ -c /dev/null -o /dev/null
    RESULT_VARIABLE dos_target OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT LOREFIX_DOS_CXX OR NOT dos_target EQUAL 0)
  message(STATUS "LOREFIX.COM: not built: no GCC for x86 with -m16 (apt-get install g++ on an x86 machine)")
  set(LOREFIX_DOS OFF)
  return()
endif()

set(dos_flags
  -m16 -march=i386 -std=c++20 -Oz -flto
  -ffreestanding -nostdinc++ -fno-exceptions -fno-rtti -fno-pic
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
  -fomit-frame-pointer -ffunction-sections -fdata-sections
  -mregparm=3 -mrtd -mpreferred-stack-boundary=2 -malign-data=abi
  -Wall -Wextra -Wpedantic
  -I${PROJECT_SOURCE_DIR}/src)

include(${PROJECT_SOURCE_DIR}/cmake/cross_compile.cmake)
lorefix_cross_compile(dos_objects DOS ${LOREFIX_DOS_CXX} ${PROJECT_BINARY_DIR}/dos .o "${dos_flags}"
  src/dos/start.S src/dos/dos_calls.S src/dos/platform_dos.cpp src/lorefix.cpp src/target_file.cpp src/console.cpp
  src/run_end.cpp)

set(com ${PROJECT_BINARY_DIR}/LOREFIX.COM)
set(script ${PROJECT_SOURCE_DIR}/src/dos/lorefix.ld)
add_custom_command(
  OUTPUT ${com}
  COMMAND ${LOREFIX_DOS_CXX} ${dos_flags} -nostdlib -static
          -Wl,-m,elf_i386 -Wl,-T,${script} -Wl,--gc-sections -Wl,--no-warn-rwx-segments
          -Wl,-z,noexecstack -o ${com} ${dos_objects}
  COMMAND ${CMAKE_COMMAND} -DFILE=${com} -DBUDGET=4137 -P ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  DEPENDS ${dos_objects} ${script} ${PROJECT_SOURCE_DIR}/cmake/size_budget.cmake
  COMMENT "Linking LOREFIX.COM"
  VERBATIM)
add_custom_target(lorefix_com ALL DEPENDS ${com})
message(STATUS "LOREFIX.COM: built")
