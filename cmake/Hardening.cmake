# The hardening Debian builds its packages with (dpkg-buildflags): fortified libc
# calls, a strong stack protector, format-string checks, position-independent
# executables and a read-only, fully bound relocation table. On by default, so the
# package made from an ordinary build tree (cpack) carries them; the sanitizers
# bring their own instrumentation and are built without.
option(QUORVEL_HARDEN "Build with the Debian hardening flags" ON)
if(NOT QUORVEL_HARDEN OR QUORVEL_SANITIZE)
  return()
endif()

# Only optimised code can be fortified: elsewhere glibc would warn, and -Werror stop.
# Undefined first: some compilers define a level of their own.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>"
  -fstack-protector-strong -Wformat -Werror=format-security)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_link_options("LINKER:-z,relro" "LINKER:-z,now")
