# Each converter's CMakeLists includes this; the first one brings in the shared library.
if(NOT TARGET korvane_tools_common)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${PROJECT_BINARY_DIR}/tools/common)
endif()

# A converter is a short run, and loading the shared C++ runtime is a large part
# of it; linking that runtime in also leaves the program needing only the C
# library. The sanitizer builds keep the defaults their runtimes expect.
function(korvane_tool_link_options target)
  if(NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# korvane_add_converter(<name> <sources...>): the converter's logic as <name>_lib,
# kept apart from main() so the tests can run it in-process, and the program.
function(korvane_add_converter name)
  add_library(${name}_lib STATIC ${ARGN})
  target_include_directories(${name}_lib PUBLIC ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name}_lib PUBLIC korvane_tools_common korvane_image korvane_core korvane_warnings)
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib korvane_warnings)
  korvane_tool_link_options(${name})
endfunction()
