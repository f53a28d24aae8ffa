find_package(nlohmann_json 3.10 REQUIRED)

quorlane_add_test(quorlane_conformance_test ${CMAKE_CURRENT_LIST_DIR}/conformance_test.cpp)
target_link_libraries(quorlane_conformance_test PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(quorlane_conformance_test PRIVATE
  QUORLANE_DEFAULT_CONFORMANCE_DIR="${PROJECT_SOURCE_DIR}/../shared/conformance")

quorlane_add_test(quorlane_core_test
  ${CMAKE_CURRENT_LIST_DIR}/data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_points_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lambda_test.cpp)

# The engine's rules on trees the tokenizer never makes are shown on hand-built trees.
quorlane_add_internal_test(quorlane_engine_test ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp)
