# What makes the build fast, none of it required.
#
# Linking the programs and the test executables is most of an incremental build, and GNU ld
# takes seconds for each: link with mold, else lld, when the compiler can use them.
option(KESTROVA_FAST_LINKER "Link with mold, else lld, when the compiler can use them" ON)
if(KESTROVA_FAST_LINKER)
  include(CheckLinkerFlag)
  foreach(linker mold lld)
    check_linker_flag(CXX -fuse-ld=${linker} KESTROVA_LINKER_${linker})
    if(KESTROVA_LINKER_${linker})
      add_link_options(-fuse-ld=${linker})
      message(STATUS "Linking with ${linker}")
      break()
    endif()
  endforeach()
endif()

# Full debug information is a third of the compile time of a file. Tests, benchmarks and fuzzers
# keep line tables (backtraces and sanitizer reports still name file and line); the product keeps
# everything a debugger wants.
function(kestrova_line_tables_only)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-g1)
  endif()
endfunction()
