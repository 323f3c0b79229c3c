# Run by cpack once the files are installed into its staging folder, before the .deb
# is made: what dh_strip and dh_shlibdeps would do in a Debian source package.
#
# CPack's own dependency step (CPACK_DEBIAN_PACKAGE_SHLIBDEPS) also adds ldconfig to
# the maintainer scripts for any shared object under usr/lib, yet the phone remote's
# module there is private (dlopen()ed by path) and registers nothing with ldconfig;
# so the dependencies are found here and the package has no maintainer scripts.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*")
set(elves)
foreach(f IN LISTS files)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    list(APPEND elves "${f}")
    # The compiler's identification strings: of no use at run time.
    execute_process(COMMAND objcopy --remove-section=.comment --remove-section=.note "${f}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "objcopy failed on ${f}")
    endif()
  endif()
endforeach()
if(NOT elves)
  message(FATAL_ERROR "no program found in ${root}")
endif()

# dpkg-shlibdeps wants to be in a source package's folder.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/debian/control" "Source: ${CPACK_PACKAGE_NAME}\n")
execute_process(COMMAND dpkg-shlibdeps -O -e ${elves}
  WORKING_DIRECTORY "${work}" RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE problems)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed (it comes with dpkg-dev): ${problems}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=([^\n]*).*$" "\\1" libraries "${found}")
# What the binaries link, then what they load at run time that no linker sees; each once.
string(REPLACE ", " ";" depends "${libraries}")
list(APPEND depends ${CPACK_QUORVEL_RUNTIME_DEPENDS})
set(names)
set(unique)
foreach(d IN LISTS depends)
  string(REGEX REPLACE " .*" "" name "${d}")
  # (list(FIND): cpack reads this without the project's policies)
  list(FIND names "${name}" seen)
  if(seen EQUAL -1)
    list(APPEND names "${name}")
    list(APPEND unique "${d}")
  endif()
endforeach()
list(SORT unique)
list(JOIN unique ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message(STATUS "Depends: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
