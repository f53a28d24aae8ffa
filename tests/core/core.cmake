find_package(nlohmann_json 3.10 REQUIRED)

quorlane_add_test(quorlane_conformance_test ${CMAKE_CURRENT_LIST_DIR}/conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/template_set_test.cpp)
target_link_libraries(quorlane_conformance_test PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(quorlane_conformance_test PRIVATE
  QUORLANE_DEFAULT_CONFORMANCE_DIR="${PROJECT_SOURCE_DIR}/../shared/conformance")

quorlane_add_test(quorlane_core_test
  ${CMAKE_CURRENT_LIST_DIR}/data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/data_build_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_options_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_points_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lambda_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inheritance_test.cpp)

# Counts every allocation through a replaced operator new, so it is a program of its own.
quorlane_add_test(quorlane_render_alloc_test ${CMAKE_CURRENT_LIST_DIR}/render_alloc_test.cpp)

# The engine's rules on trees the tokenizer never makes are shown on hand-built trees.
quorlane_add_internal_test(quorlane_engine_test ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp)

# The guide's samples are kept as files, compiled here and run by the test, which also checks
# that the guide shows them exactly.
file(GLOB QUORLANE_GUIDE_SAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/samples/*.cpp)
quorlane_add_test(quorlane_guide_test ${CMAKE_CURRENT_LIST_DIR}/guide_test.cpp ${QUORLANE_GUIDE_SAMPLES})
target_compile_definitions(quorlane_guide_test PRIVATE QUORLANE_DOCS_DIR="${PROJECT_SOURCE_DIR}/docs")
# One sample converts the program's own JSON values.
target_link_libraries(quorlane_guide_test PRIVATE nlohmann_json::nlohmann_json)

# The YAML loader, beside the JSON one.
quorlane_add_test(quorlane_yaml_test ${CMAKE_CURRENT_LIST_DIR}/yaml_data_test.cpp)

quorlane_add_internal_test(quorlane_json_builder_test ${CMAKE_CURRENT_LIST_DIR}/json_builder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_reader_test.cpp)
target_include_directories(quorlane_json_builder_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)

# Converts the program's own copy of the JSON library's values: linked like any user's program.
quorlane_add_test(quorlane_nlohmann_test ${CMAKE_CURRENT_LIST_DIR}/nlohmann_test.cpp)
target_link_libraries(quorlane_nlohmann_test PRIVATE nlohmann_json::nlohmann_json)
