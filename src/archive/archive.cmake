# Archive sources are added here with target_sources(quorlane_objects PRIVATE ...).
# The archive implementation lives in headers (one job each, all in an anonymous namespace
# inside quorlane_benchmark) that cista.cpp brings together; see there.
target_sources(quorlane_objects PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/archived_template.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cista.cpp
)

# This one unit holds the loader, the writer and the archive's instance of the render engine.
# GCC's inliner stops at a growth budget for the whole unit, and in a unit this large it ran
# out before the renderer's append primitives, which every node calls: the archived render
# then paid a call where the in-memory one (in a smaller unit) inlines. More room keeps the
# two renders alike.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/cista.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:--param=inline-unit-growth=100>")
