# Archive tests. The white-box program reaches the archive internals (and shares the fuzz
# harness, to run the fuzzer's corpus); the public one uses the shared library like any
# user. Both write archives byte by byte with xxHash as an independent reference.
quorlane_add_internal_test(quorlane_archive_internal_test
  ${CMAKE_CURRENT_LIST_DIR}/archive_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_type_hash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_loader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_validator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_corpus_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_encoder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_writer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_view_test.cpp)
target_include_directories(quorlane_archive_internal_test PRIVATE
  ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/fuzz)
target_compile_definitions(quorlane_archive_internal_test PRIVATE
  QUORLANE_FUZZ_DIR="${PROJECT_SOURCE_DIR}/fuzz")

quorlane_add_test(quorlane_archive_test
  ${CMAKE_CURRENT_LIST_DIR}/archive_public_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_render_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_roundtrip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_conformance_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/archive_inheritance_test.cpp)
target_include_directories(quorlane_archive_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorlane_archive_test PRIVATE PkgConfig::QUORLANE_XXHASH nlohmann_json::nlohmann_json)
target_compile_definitions(quorlane_archive_test PRIVATE
  QUORLANE_DEFAULT_CONFORMANCE_DIR="${PROJECT_SOURCE_DIR}/../shared/conformance")

# Counts every allocation through a replaced operator new, so it is a program of its own.
quorlane_add_test(quorlane_archive_alloc_test ${CMAKE_CURRENT_LIST_DIR}/archive_alloc_test.cpp)

# Writes the fuzzer's seed corpus (built on request only).
add_executable(quorlane_archive_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/archive_seeds.cpp)
target_include_directories(quorlane_archive_seeds PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quorlane_archive_seeds PRIVATE quorlane::quorlane PkgConfig::QUORLANE_XXHASH quorlane_warnings)
target_compile_features(quorlane_archive_seeds PRIVATE cxx_std_17)
