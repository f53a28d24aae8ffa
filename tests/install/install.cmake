# The manual page says what --help says, and renders cleanly.
if(TARGET quorlanec)
  quorlane_add_test(quorlanec_man_page_test ${CMAKE_CURRENT_LIST_DIR}/man_page_test.cpp)
  target_link_libraries(quorlanec_man_page_test PRIVATE quorlanec_driver)
  target_compile_definitions(quorlanec_man_page_test PRIVATE
    QUORLANEC_MAN_PAGE="${PROJECT_SOURCE_DIR}/cli/quorlanec.1")
endif()

if(TARGET quorlanec_man_page_test AND TARGET quorlane_tool)
  target_link_libraries(quorlanec_man_page_test PRIVATE quorlane_tool)
  target_compile_definitions(quorlanec_man_page_test PRIVATE
    QUORLANE_MAN_PAGE="${PROJECT_SOURCE_DIR}/cli/quorlane.1")
endif()
