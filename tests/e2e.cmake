# The real app in a real X server, clicked like a person would, against virtual robots.
add_test(NAME e2e_x11 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_x11.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
# A held button when the window or the X server goes away from outside.
add_executable(x_destroy_window x_destroy_window.cpp)
target_link_libraries(x_destroy_window PRIVATE PkgConfig::QUORVEL_XCB_CORE)
quorvel_warnings(x_destroy_window)
add_test(NAME e2e_x11_exit COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_x11_exit.sh ${CMAKE_BINARY_DIR}
  $<TARGET_FILE:x_destroy_window>)
set_tests_properties(e2e_x11_exit PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
# The real app on Wayland (a headless Weston), held through the control socket when the
# compositor dies.
add_test(NAME e2e_wayland COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_wayland.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_wayland PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RUN_SERIAL TRUE)
# The phone page in Debian's Chromium against the real app and a virtual robot.
add_test(NAME e2e_phone_browser COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/browser/run.sh ${CMAKE_BINARY_DIR}/bin test)
set_tests_properties(e2e_phone_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
add_test(NAME e2e_phone_robots COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/browser/run.sh ${CMAKE_BINARY_DIR}/bin robots)
set_tests_properties(e2e_phone_robots PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
add_test(NAME e2e_phone_referee COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/browser/run.sh ${CMAKE_BINARY_DIR}/bin referee)
set_tests_properties(e2e_phone_referee PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
# Taps as fast as the page takes them, well past the count a per-second bound once cut off at.
add_test(NAME e2e_phone_taps COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/browser/run.sh ${CMAKE_BINARY_DIR}/bin taps 80)
set_tests_properties(e2e_phone_taps PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
add_test(NAME e2e_accessibility COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_accessibility.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_accessibility PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
