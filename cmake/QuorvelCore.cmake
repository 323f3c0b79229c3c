# The core library: ports, line settings, the settings file, the frame encoder,
# the hold, the control protocol and motions. It needs no GUI, so the fuzzers and the
# window-free tests link it alone. Shared by the app's build and the fuzzer's; the
# includer defines quorvel_warnings(), turns AUTOMOC on and finds Qt 6 Core and
# SerialPort.
get_filename_component(QUORVEL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(quorvel_core_sources
  control/ClientSession.cpp control/ClientSession.h
  control/ControlDesk.h
  control/ControlDispatcher.cpp control/ControlDispatcher.h
  control/ControlPath.cpp control/ControlPath.h
  control/ListenAddress.cpp control/ListenAddress.h
  control/LocalControlServer.cpp control/LocalControlServer.h
  control/Protocol.cpp control/Protocol.h
  serial/DeviceIdentity.cpp serial/DeviceIdentity.h
  serial/DeviceSource.h
  serial/DeviceWatch.cpp serial/DeviceWatch.h
  serial/ExitGuard.cpp serial/ExitGuard.h
  serial/Guardian.cpp serial/Guardian.h serial/GuardianProtocol.h
  serial/FrameSink.h
  serial/LineSettings.cpp serial/LineSettings.h
  serial/NetworkAddress.cpp serial/NetworkAddress.h
  serial/NetworkConnector.cpp serial/NetworkConnector.h
  serial/NetworkStream.cpp serial/NetworkStream.h
  serial/NoSignalWrite.h
  serial/OpenFailure.cpp serial/OpenFailure.h
  serial/PendingFrames.cpp serial/PendingFrames.h
  serial/PortName.cpp serial/PortName.h
  serial/Reconnector.cpp serial/Reconnector.h
  serial/SerialLink.cpp serial/SerialLink.h
  serial/SerialPortList.cpp serial/SerialPortList.h
  serial/TelnetComPort.cpp serial/TelnetComPort.h
  settings/AppFiles.cpp settings/AppFiles.h
  settings/BoundedLineReader.cpp settings/BoundedLineReader.h
  settings/Module1.cpp settings/Module1.h
  settings/NetworkRobots.cpp settings/NetworkRobots.h
  settings/SerialPortInfo.cpp settings/SerialPortInfo.h
  settings/TermPreferClass.cpp settings/TermPreferClass.h
  pad/ButtonNames.cpp pad/ButtonNames.h
  pad/FrameEncoder.cpp pad/FrameEncoder.h
  pad/KeyMap.cpp pad/KeyMap.h
  pad/PadHold.cpp pad/PadHold.h
  motion/Motion.h
  motion/MotionFile.cpp motion/MotionFile.h
  motion/MotionLibrary.cpp motion/MotionLibrary.h
  motion/MotionPlayer.cpp motion/MotionPlayer.h
  motion/MotionRecorder.cpp motion/MotionRecorder.h
  motion/MotionSchedule.cpp motion/MotionSchedule.h
  motion/StepTimer.cpp motion/StepTimer.h
  remote/RemoteHost.cpp remote/RemoteHost.h
  remote/RemoteService.h)
# Device arrivals: udev for the system's ports, inotify for paths named by the user.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND quorvel_core_sources
    serial/PathDeviceSource.cpp serial/PathDeviceSource.h
    serial/UdevDeviceSource.cpp serial/UdevDeviceSource.h)
endif()
list(TRANSFORM quorvel_core_sources PREPEND ${QUORVEL_SOURCE_DIR}/)
add_library(quorvel_core STATIC ${quorvel_core_sources})
target_include_directories(quorvel_core PUBLIC ${QUORVEL_SOURCE_DIR})
target_link_libraries(quorvel_core PUBLIC Qt6::Core Qt6::Network Qt6::SerialPort)
include(GNUInstallDirs)
target_compile_definitions(quorvel_core PRIVATE QUORVEL_MODULE_SUBDIR="${CMAKE_INSTALL_LIBDIR}/quorvel"
  QUORVEL_GUARD_SUBDIR="${CMAKE_INSTALL_LIBEXECDIR}/quorvel")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
  target_link_libraries(quorvel_core PRIVATE PkgConfig::LIBUDEV)
endif()
quorvel_warnings(quorvel_core)
