# The core library: ports, line settings, the settings file, the frame encoder and
# the hold. It needs no GUI, so the fuzzer and the settings tests link it alone.
# Shared by the app's build and the fuzzer's; the includer defines
# quorvel_warnings(), turns AUTOMOC on and finds Qt 6 Core and SerialPort.
get_filename_component(QUORVEL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(quorvel_core_sources
  serial/ExitGuard.cpp serial/ExitGuard.h
  serial/FrameSink.h
  serial/LineSettings.cpp serial/LineSettings.h
  serial/SerialLink.cpp serial/SerialLink.h
  serial/SerialPortList.cpp serial/SerialPortList.h
  settings/BoundedLineReader.cpp settings/BoundedLineReader.h
  settings/Module1.cpp settings/Module1.h
  settings/SerialPortInfo.cpp settings/SerialPortInfo.h
  settings/TermPreferClass.cpp settings/TermPreferClass.h
  pad/FrameEncoder.cpp pad/FrameEncoder.h
  pad/KeyMap.cpp pad/KeyMap.h
  pad/PadHold.cpp pad/PadHold.h)
list(TRANSFORM quorvel_core_sources PREPEND ${QUORVEL_SOURCE_DIR}/)
add_library(quorvel_core STATIC ${quorvel_core_sources})
target_include_directories(quorvel_core PUBLIC ${QUORVEL_SOURCE_DIR})
target_link_libraries(quorvel_core PUBLIC Qt6::Core Qt6::SerialPort)
quorvel_warnings(quorvel_core)
