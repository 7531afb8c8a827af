# Warnings for the project's own targets; third-party headers come in as SYSTEM.
add_library(quillstack_warnings INTERFACE)
target_compile_options(quillstack_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wno-missing-field-initializers)
if(QUILLSTACK_WERROR)
  target_compile_options(quillstack_warnings INTERFACE -Werror)
endif()
