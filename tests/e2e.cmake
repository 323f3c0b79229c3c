# The real app in a real X server, clicked like a person would, against virtual robots.
add_test(NAME e2e_x11 COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e_x11.sh ${CMAKE_BINARY_DIR})
set_tests_properties(e2e_x11 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RUN_SERIAL TRUE)
