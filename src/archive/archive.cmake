# Archive sources are added here with target_sources(quorlane_objects PRIVATE ...).
# The archive implementation lives in headers (one job each, all in an anonymous namespace
# inside quorlane_benchmark) that cista.cpp brings together; see there.
target_sources(quorlane_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/archived_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cista.cpp
)
