# Builds lorefix.exe with the MinGW-w64 cross compiler, with custom commands
# like LOREFIX.COM, so that no host flag reaches it. Linked statically: a
# Windows user gets one file, with no runtime library to find.
set(windows_flags
  -std=c++20 -O2 -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fno-asynchronous-unwind-tables -Wall -Wextra -Wpedantic
  -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/src/windows)

set(windows_dir ${PROJECT_BINARY_DIR}/windows)
file(MAKE_DIRECTORY ${windows_dir})
include(${PROJECT_SOURCE_DIR}/cmake/cross_compile.cmake)
lorefix_cross_compile(windows_objects Windows ${LOREFIX_MINGW_CXX} ${windows_dir} .obj "${windows_flags}"
  src/lorefix.cpp src/target_file.cpp src/console.cpp src/run_end.cpp src/cp437.cpp
  src/windows/platform_windows.cpp src/windows/main_windows.cpp src/windows/wtf8.cpp
  src/windows/long_name.cpp src/windows/unopened_name.cpp)

set(LOREFIX_EXE ${windows_dir}/lorefix.exe)
add_custom_command(
  OUTPUT ${LOREFIX_EXE}
  # No time stamp in the header: two builds of one commit give one file.
  COMMAND ${LOREFIX_MINGW_CXX} -static -s -Wl,--no-insert-timestamp -o ${LOREFIX_EXE}
          ${windows_objects} -lshell32
  DEPENDS ${windows_objects}
  COMMENT "Linking lorefix.exe"
  VERBATIM)
add_custom_target(lorefix_exe ALL DEPENDS ${LOREFIX_EXE})
