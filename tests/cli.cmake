# The command line: --help names --port, an unknown option is refused.
add_test(NAME cli_help COMMAND quorvel --help)
set_tests_properties(cli_help PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  PASS_REGULAR_EXPRESSION "--port <path>")
add_test(NAME cli_unknown_option COMMAND quorvel --no-such-option)
set_tests_properties(cli_unknown_option PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" WILL_FAIL TRUE)

# As from a terminal with no display at all: options are answered or refused
# before anything needs one, and Qt's own options still pass.
function(quorvel_cli_test name status)
  add_test(NAME ${name} COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cli_expect.sh ${status} ${ARGN})
endfunction()
quorvel_cli_test(cli_no_display_unknown_option 1
  "^quorvel: Unknown option 'bogus'\\.$" "--help" -- $<TARGET_FILE:quorvel> --bogus)
quorvel_cli_test(cli_no_display_missing_value 1
  "Missing value after '--port'" -- $<TARGET_FILE:quorvel> --port)
quorvel_cli_test(cli_no_display_help_all 0
  "--port <path>" "--platform <platformName" -- $<TARGET_FILE:quorvel> --help-all)
quorvel_cli_test(cli_no_display_qt_options_pass 0
  "--port <path>" "!Unknown" -- $<TARGET_FILE:quorvel> -style fusion -display :99 -reverse --help)
# A path the one-line settings file could not keep; no display at all: one line, status 1,
# the control character written out.
quorvel_cli_test(cli_port_with_line_break 1
  "^quorvel: --port /tmp/a.nb: a port's name cannot hold a line break or another control character, and /tmp/a.nb holds .n$"
  -- $<TARGET_FILE:quorvel> --port "/tmp/a\nb")
quorvel_cli_test(cli_port_with_a_tab 1
  "^quorvel: --port /tmp/a.tb: a port's name cannot hold a line break or another control character, and /tmp/a.tb holds .t$" --
  $<TARGET_FILE:quorvel> --port "/tmp/a\tb")
# A network robot's address that could never be connected to: one line, status 1.
quorvel_cli_test(cli_port_malformed_network_address 1
  "^quorvel: --port tcp://robot.local: the port number is missing \\(HOST:PORT\\)$" --
  $<TARGET_FILE:quorvel> --port tcp://robot.local)
# A broker's address that could never be joined, and the MQTT options without one.
quorvel_cli_test(cli_mqtt_malformed_address 1
  "^quorvel: --mqtt ftp://x: the address begins with mqtt:// or mqtts://; give mqtt://HOST\\[:PORT\\] or mqtts://HOST\\[:PORT\\]$"
  -- $<TARGET_FILE:quorvel> --mqtt ftp://x)
quorvel_cli_test(cli_mqtt_prefix_of_the_stop 1
  "^quorvel: --mqtt-prefix: \"quorvel/all/x\" is where the room's stop is \\(quorvel/all/stop\\); give each desk its own, such as quorvel/desk1$"
  -- $<TARGET_FILE:quorvel> --mqtt mqtt://127.0.0.1:1 --mqtt-prefix quorvel/all/x)
quorvel_cli_test(cli_mqtt_drive_alone 1
  "^quorvel: --mqtt-prefix and --mqtt-drive need --mqtt URL$" -- $<TARGET_FILE:quorvel> --mqtt-drive)
quorvel_cli_test(cli_no_display 1
  "^quorvel: no display" "!core dumped" -- $<TARGET_FILE:quorvel>)
# Root in a container has no runtime folder; Qt's warning about it means nothing here.
quorvel_cli_test(cli_no_runtime_dir_no_warning 0
  "^quorvel [0-9]+\\.[0-9]+\\.[0-9]+$" "!XDG_RUNTIME_DIR"
  -- ${CMAKE_COMMAND} -E env --unset=XDG_RUNTIME_DIR $<TARGET_FILE:quorvel> --version)
if(TARGET quorvel-robot)
  quorvel_cli_test(cli_robot_version 0 "^quorvel-robot ${PROJECT_VERSION}$" -- $<TARGET_FILE:quorvel-robot> --version)
endif()

# The benchmark script's last step, its table, on fixed figures: a table that cannot
# be printed fails here, not only at the end of a long benchmark run.
quorvel_cli_test(bench_table 0
  "^\\| Start-up to window mapped, median \\| 48\\.2 ms \\| 26\\.5 ms \\| 1\\.82× \\|"
  "^\\| Motion step handed to the line against its schedule, p99 \\| 3003\\.5 µs \\| 3078\\.5 µs \\(bare loop's pty"
  "^\\| Guardian process: a press arms it, p99 \\| 11\\.00 µs \\| 0\\.05 µs \\(exit guard alone\\) \\| 220\\.0× \\|.*\\| yes \\|$"
  "^\\| Flood 30 s: CPU, share of one core \\| 1\\.60 % \\|.*\\| < 10 % \\| yes \\|$"
  "^\\| Four robots pressed at once: robot 4, a gamepad's press, p50 \\| 433\\.3 µs \\|.*\\| 1\\.17× \\|.*\\| yes \\|$"
  "^\\| Resident set, the app with a second robot and its window \\(not connected\\), median \\| 35020 KiB \\|.*\\| \\+1120 KiB \\|.*\\| no \\|$"
  "!awk|rror" --
  sh ${CMAKE_SOURCE_DIR}/scripts/bench-table.sh ${CMAKE_CURRENT_SOURCE_DIR}/data/bench-results.txt cutecom)
quorvel_cli_test(bench_script_parses 0 "!rror" -- sh -n ${CMAKE_SOURCE_DIR}/scripts/bench.sh)
