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
quorvel_cli_test(cli_no_display_unknown_option 2
  "^quorvel: Unknown option 'bogus'\\.$" "--help" -- $<TARGET_FILE:quorvel> --bogus)
quorvel_cli_test(cli_no_display_missing_value 2
  "Missing value after '--port'" -- $<TARGET_FILE:quorvel> --port)
quorvel_cli_test(cli_no_display_help_all 0
  "--port <path>" "--platform <platformName" -- $<TARGET_FILE:quorvel> --help-all)
quorvel_cli_test(cli_no_display_qt_options_pass 0
  "--port <path>" "!Unknown" -- $<TARGET_FILE:quorvel> -style fusion -display :99 -reverse --help)
# A path the one-line settings file could not keep; no display at all: one line, status 2,
# the control character written out.
quorvel_cli_test(cli_port_with_line_break 2
  "^quorvel: --port /tmp/a.nb: a port's name cannot hold a line break or another control character, and /tmp/a.nb holds .n$"
  -- $<TARGET_FILE:quorvel> --port "/tmp/a\nb")
quorvel_cli_test(cli_port_with_a_tab 2
  "^quorvel: --port /tmp/a.tb: a port's name cannot hold a line break or another control character, and /tmp/a.tb holds .t$" --
  $<TARGET_FILE:quorvel> --port "/tmp/a\tb")
# A network robot's address that could never be connected to: one line, status 2.
quorvel_cli_test(cli_port_malformed_network_address 2
  "^quorvel: --port tcp://robot.local: the port number is missing \\(HOST:PORT\\)$" --
  $<TARGET_FILE:quorvel> --port tcp://robot.local)
# A broker's address that could never be joined, and the MQTT options without one.
quorvel_cli_test(cli_mqtt_malformed_address 2
  "^quorvel: --mqtt ftp://x: the address begins with mqtt:// or mqtts://; give mqtt://HOST\\[:PORT\\] or mqtts://HOST\\[:PORT\\]$"
  -- $<TARGET_FILE:quorvel> --mqtt ftp://x)
quorvel_cli_test(cli_mqtt_prefix_of_the_stop 2
  "^quorvel: --mqtt-prefix: \"quorvel/all/x\" is where the room's stop is \\(quorvel/all/stop\\); give each desk its own, such as quorvel/desk1$"
  -- $<TARGET_FILE:quorvel> --mqtt mqtt://127.0.0.1:1 --mqtt-prefix quorvel/all/x)
quorvel_cli_test(cli_room_dashboard_malformed_address 2
  "^quorvel: --room-dashboard ftp://x: the address begins with mqtt:// or mqtts://; give mqtt://HOST\\[:PORT\\] or mqtts://HOST\\[:PORT\\]$"
  -- $<TARGET_FILE:quorvel> --room-dashboard ftp://x)
quorvel_cli_test(cli_mqtt_drive_alone 2
  "^quorvel: --mqtt-prefix, --mqtt-drive and --mqtt-traffic need --mqtt URL$" -- $<TARGET_FILE:quorvel> --mqtt-drive)
quorvel_cli_test(cli_no_display 1
  "^quorvel: no display" "!core dumped" -- $<TARGET_FILE:quorvel>)
# Root in a container has no runtime folder; Qt's warning about it means nothing here.
quorvel_cli_test(cli_no_runtime_dir_no_warning 0
  "^quorvel [0-9]+\\.[0-9]+\\.[0-9]+$" "!XDG_RUNTIME_DIR"
  -- ${CMAKE_COMMAND} -E env --unset=XDG_RUNTIME_DIR $<TARGET_FILE:quorvel> --version)
if(TARGET quorvel-robot)
  quorvel_cli_test(cli_robot_version 0 "^quorvel-robot ${PROJECT_VERSION}$" -- $<TARGET_FILE:quorvel-robot> --version)
endif()

# The three programs take the same options alike: -v and --version, -h and --help,
# and status 2 for a wrong command line (an unknown option, a stray argument), with
# one line that names what was wrong. quorvel-ctl's stray argument follows a command.
set(cli_programs quorvel quorvel-ctl)
if(TARGET quorvel-robot)
  list(APPEND cli_programs quorvel-robot)
endif()
foreach(program ${cli_programs})
  set(run $<TARGET_FILE:${program}>)
  quorvel_cli_test(cli_${program}_short_version 0 "^${program} ${PROJECT_VERSION}$" -- ${run} -v)
  quorvel_cli_test(cli_${program}_long_version 0 "^${program} ${PROJECT_VERSION}$" -- ${run} --version)
  quorvel_cli_test(cli_${program}_short_help 0 "^Usage: (.*/)?${program} " -- ${run} -h)
  quorvel_cli_test(cli_${program}_long_help 0 "^Usage: (.*/)?${program} " -- ${run} --help)
  quorvel_cli_test(cli_${program}_unknown_option 2 "^${program}: [Uu]nknown option.*bogus" -- ${run} --bogus)
  # Every line of the help fits an 80-column terminal.
  quorvel_cli_test(cli_${program}_help_width 0 "^Usage: " "!^.{81}" -- ${run} --help)
  # Counted in characters, not bytes: the button table has arrows and symbols.
  set_tests_properties(cli_${program}_help_width PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endforeach()
quorvel_cli_test(cli_quorvel_stray_argument 2 "^quorvel: unexpected argument 'robot\\.motion'$" --
  $<TARGET_FILE:quorvel> robot.motion)
quorvel_cli_test(cli_quorvel-ctl_stray_argument 2 "^quorvel-ctl: wrong arguments for status$" --
  $<TARGET_FILE:quorvel-ctl> status now)
if(TARGET quorvel-robot)
  quorvel_cli_test(cli_quorvel-robot_stray_argument 2 "^quorvel-robot: unexpected argument 'zak'$" --
    $<TARGET_FILE:quorvel-robot> zak)
  # A robot that took the stray argument would run until stopped.
  set_tests_properties(cli_quorvel-robot_stray_argument PROPERTIES TIMEOUT 30)
  quorvel_cli_test(cli_quorvel-robot_bad_model 2 "^quorvel-robot: --model takes xero or zak" --
    $<TARGET_FILE:quorvel-robot> --model xerox)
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
# quorvel-ctl --help and its man page name the same watch events.
add_test(NAME cli_quorvel-ctl_watch_events COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/ctl_watch_events.sh
  $<TARGET_FILE:quorvel-ctl> ${PROJECT_SOURCE_DIR}/packaging/quorvel-ctl.1)
