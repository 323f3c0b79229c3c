# Installs the built tree into a temporary prefix and checks what a desktop needs.
# The virtual robot ships only when its target is part of the build.
set(install_tree_programs quorvel quorvel-ctl)
if(TARGET quorvel-robot)
  list(APPEND install_tree_programs quorvel-robot)
endif()
add_test(NAME install_tree
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/install_tree.sh ${CMAKE_BINARY_DIR} ${install_tree_programs})
set_tests_properties(install_tree PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 120)

# The Debian package as docs/INSTALLING.md makes it: lintian --pedantic finds nothing that is
# not overridden with a reason, and each dependency is named once. Not for a
# sanitizer's build, which is no package's and has its hardening off.
if(NOT QUORVEL_SANITIZE)
add_test(NAME package_lintian COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package_lintian.sh ${CMAKE_BINARY_DIR})
# Installed system-wide with apt-get and purged again, leaving nothing: only as root
# (as on the CI machine), and purged on every way out.
add_test(NAME package_install_purge COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/package_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package_lintian package_install_purge PROPERTIES
  SKIP_RETURN_CODE 77
  TIMEOUT 600
  RESOURCE_LOCK debian_package)
endif()

# quorvel-ctl's bash completion, in an interactive bash, against a running Quorvel.
add_test(NAME completion_ctl COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/completion_ctl.sh ${CMAKE_BINARY_DIR}
  ${CMAKE_SOURCE_DIR}/packaging/quorvel-ctl.bash-completion)
set_tests_properties(completion_ctl PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The Markdown pages' links, the man pages against each program's --help, and the
# protocol reference against the commands the running app takes.
find_program(QUORVEL_PYTHON3 python3)
if(QUORVEL_PYTHON3)
  add_test(NAME docs_check
    COMMAND ${QUORVEL_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/docs_check.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(docs_check PROPERTIES TIMEOUT 120)
endif()
