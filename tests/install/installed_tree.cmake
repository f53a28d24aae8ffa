# What a user of an installed quorlane gets: the installed tree, with the consumer example
# built against it both ways, and the packages. Included by the install rules, after them,
# so that every installed path is known here.
#
# These install the whole build, so they run once it is complete (`make test` builds first).
# A sanitizer or fuzzing build is no build to install: its library needs its runtime first.
if(TARGET quorlanec AND NOT (QUORLANE_SANITIZE OR QUORLANE_TSAN OR QUORLANE_FUZZ))
  add_test(NAME quorlane_install_consumer_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/consumer_test.sh ${CMAKE_COMMAND} ${CMAKE_CXX_COMPILER}
            ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
            ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_INCLUDEDIR}
            ${CMAKE_INSTALL_MANDIR} ${QUORLANE_INSTALL_CMAKEDIR})
  add_test(NAME quorlane_package_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${CMAKE_CPACK_COMMAND}
            ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  # Both install from this build folder, so they take turns.
  set_tests_properties(quorlane_install_consumer_test quorlane_package_test PROPERTIES
    RESOURCE_LOCK quorlane_install_tree
    TIMEOUT 600)
  set_tests_properties(quorlane_package_test PROPERTIES SKIP_RETURN_CODE 77)
endif()
