# Warnings for the project's own targets; third-party headers come in as SYSTEM.
add_library(quillstack_warnings INTERFACE)
target_compile_options(quillstack_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wno-missing-field-initializers)
# GCC 12 reports std::string concatenation at -O2 and above as overlapping copies (a known
# false positive of -Wrestrict).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quillstack_warnings INTERFACE -Wno-restrict)
endif()
if(QUILLSTACK_WERROR)
  target_compile_options(quillstack_warnings INTERFACE -Werror)
endif()
