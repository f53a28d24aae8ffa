# quorlanec.
if(TARGET quorlanec)
  quorlane_add_test(quorlanec_test
    ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/driver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/program_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/example_test.cpp)
  target_link_libraries(quorlanec_test PRIVATE quorlanec_driver)
  target_compile_definitions(quorlanec_test PRIVATE
    QUORLANEC_PATH="$<TARGET_FILE:quorlanec>"
    QUORLANE_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  # The program tests run the real binary.
  add_dependencies(quorlanec_test quorlanec)
endif()

if(TARGET quorlane_program)
  quorlane_add_test(quorlane_program_test ${CMAKE_CURRENT_LIST_DIR}/quorlane_program_test.cpp)
  target_link_libraries(quorlane_program_test PRIVATE quorlane_tool)
  target_compile_definitions(quorlane_program_test PRIVATE QUORLANE_PATH="$<TARGET_FILE:quorlane_program>"
    QUORLANE_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
  add_dependencies(quorlane_program_test quorlane_program)
endif()
