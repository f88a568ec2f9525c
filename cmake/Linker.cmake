# Links with mold where it is installed (scripts/setup installs it): the test
# programs link dozens of static libraries with their debug info, which the
# default linker takes seconds each for. -DZB_LINKER=default keeps the
# compiler's own choice.
set(ZB_LINKER "mold" CACHE STRING "The linker: mold (when installed) or default")
if(ZB_LINKER STREQUAL "mold")
  find_program(ZB_MOLD_PROGRAM ld.mold)
  if(ZB_MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
  endif()
endif()
