# The core library: the robots, ports and links, line settings, the settings file,
# the hold, the control protocol and motions. It needs no GUI, so the fuzzers and the
# window-free tests link it alone. Shared by the app's build and the fuzzer's; the includer
# defines quorvel_warnings(), turns AUTOMOC on and finds Qt 6 Core, Network and
# SerialPort. Each folder lists its own sources.
get_filename_component(QUORVEL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(GNUInstallDirs)

add_library(quorvel_core STATIC)
target_include_directories(quorvel_core PUBLIC ${QUORVEL_SOURCE_DIR})
target_link_libraries(quorvel_core PUBLIC Qt6::Core Qt6::Network Qt6::SerialPort)
target_compile_definitions(quorvel_core PRIVATE QUORVEL_MODULE_SUBDIR="${CMAKE_INSTALL_LIBDIR}/quorvel"
  QUORVEL_GUARD_SUBDIR="${CMAKE_INSTALL_LIBEXECDIR}/quorvel")
quorvel_warnings(quorvel_core)
foreach(folder control motion pad remote robot serial settings)
  add_subdirectory(${QUORVEL_SOURCE_DIR}/${folder} ${CMAKE_BINARY_DIR}/${folder})
endforeach()
