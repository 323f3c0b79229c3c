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
