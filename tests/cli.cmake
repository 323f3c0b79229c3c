# The command line: --help names --port, an unknown option is refused.
add_test(NAME cli_help COMMAND quorvel --help)
set_tests_properties(cli_help PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  PASS_REGULAR_EXPRESSION "--port <path>")
add_test(NAME cli_unknown_option COMMAND quorvel --no-such-option)
set_tests_properties(cli_unknown_option PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" WILL_FAIL TRUE)
