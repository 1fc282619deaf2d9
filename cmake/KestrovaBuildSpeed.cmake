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
