# Hardening: the fuzzers' corpora run as tests, stack safety, limits at their edges and
# threads sharing handles (also built alone under ThreadSanitizer by `make tsan`).
if(TARGET quorlanec_driver)
  quorlane_add_test(quorlane_fuzz_corpus_test ${CMAKE_CURRENT_LIST_DIR}/fuzz_corpus_test.cpp)
  target_include_directories(quorlane_fuzz_corpus_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(quorlane_fuzz_corpus_test PRIVATE quorlanec_driver nlohmann_json::nlohmann_json
                        PkgConfig::QUORLANE_XXHASH)
  target_compile_definitions(quorlane_fuzz_corpus_test PRIVATE
    QUORLANE_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz")
  if(TARGET quorlane_tool)
    target_link_libraries(quorlane_fuzz_corpus_test PRIVATE quorlane_tool)
    target_compile_definitions(quorlane_fuzz_corpus_test PRIVATE QUORLANE_TOOL_FUZZ_CORPUS=1)
  endif()
endif()

find_package(Threads REQUIRED)
quorlane_add_test(quorlane_hardening_test
  ${CMAKE_CURRENT_LIST_DIR}/stack_safety_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/limits_edge_test.cpp)
target_link_libraries(quorlane_hardening_test PRIVATE Threads::Threads)

# Alone in its program, so that `make tsan` builds and runs nothing else.
quorlane_add_test(quorlane_concurrency_test ${CMAKE_CURRENT_LIST_DIR}/concurrency_test.cpp)
target_link_libraries(quorlane_concurrency_test PRIVATE Threads::Threads)

quorlane_add_internal_test(quorlane_json_differential_corpus_test
  ${CMAKE_CURRENT_LIST_DIR}/json_differential_corpus_test.cpp)
target_include_directories(quorlane_json_differential_corpus_test PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
target_compile_definitions(quorlane_json_differential_corpus_test PRIVATE
  QUORLANE_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz")
