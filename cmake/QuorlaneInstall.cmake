# What `cmake --install` puts in place: the shared library with its headers, a CMake package
# and a pkg-config module for programs that use it, quorlanec with its manual page; and the
# packages `make package` builds from the same rules. quorlane comes with its manual page
# and its bash completion. Every version written below is the
# project version, so a release changes it in one place.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORLANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/quorlane"
    CACHE STRING "Where the CMake package of quorlane is installed, under the prefix")
set(_quorlane_generated "${PROJECT_BINARY_DIR}/quorlane-install")

# Only the shared library is exported. Its YAML and hash libraries are linked privately and
# the JSON parser is compiled in, so the exported target names no other package; the
# warnings target applies to this build alone and never reaches a user.
install(TARGETS quorlane EXPORT quorlaneTargets
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/quorlane"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.hpp")

install(EXPORT quorlaneTargets
  NAMESPACE quorlane::
  FILE quorlaneTargets.cmake
  DESTINATION "${QUORLANE_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/quorlaneConfig.cmake.in"
  "${_quorlane_generated}/quorlaneConfig.cmake"
  INSTALL_DESTINATION "${QUORLANE_INSTALL_CMAKEDIR}")
# The shared object's name changes with every minor version (its SOVERSION), so a program
# built for 0.1 asks for 0.1.x.
write_basic_package_version_file("${_quorlane_generated}/quorlaneConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMinorVersion)
install(FILES
  "${_quorlane_generated}/quorlaneConfig.cmake"
  "${_quorlane_generated}/quorlaneConfigVersion.cmake"
  DESTINATION "${QUORLANE_INSTALL_CMAKEDIR}")

# The module finds its files relative to itself, so an installed tree (or the unpacked
# .tar.gz) can be moved and still be used. Installed directories given as absolute paths
# are written as they are.
function(_quorlane_pc_path result directory)
  if(IS_ABSOLUTE "${directory}")
    set(${result} "${directory}" PARENT_SCOPE)
  else()
    set(${result} "\${prefix}/${directory}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QUORLANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH _quorlane_pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" _quorlane_pc_up "${_quorlane_pc_up}")
  set(QUORLANE_PC_PREFIX "\${pcfiledir}/${_quorlane_pc_up}")
endif()
_quorlane_pc_path(QUORLANE_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
_quorlane_pc_path(QUORLANE_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quorlane.pc.in" "${_quorlane_generated}/quorlane.pc" @ONLY)
install(FILES "${_quorlane_generated}/quorlane.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

if(TARGET quorlanec)
  # quorlanec finds the library beside it wherever the tree is installed or unpacked.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(_quorlane_rpath "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH _quorlane_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
         "/prefix/${CMAKE_INSTALL_LIBDIR}")
    set(_quorlane_rpath "$ORIGIN/${_quorlane_bin_to_lib}")
  endif()
  set_target_properties(quorlanec PROPERTIES INSTALL_RPATH "${_quorlane_rpath}")
  install(TARGETS quorlanec RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

  # The page in the source tree names no version, which stays written in one place; the
  # installed copy gets it in its title line.
  set(_quorlane_man_source "${PROJECT_SOURCE_DIR}/cli/quorlanec.1")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_quorlane_man_source}")
  file(READ "${_quorlane_man_source}" _quorlane_man_page)
  set(_quorlane_man_title ".TH QUORLANEC 1 \"\" \"quorlane\"")
  string(FIND "${_quorlane_man_page}" "${_quorlane_man_title}" _quorlane_man_at)
  if(_quorlane_man_at EQUAL -1)
    message(FATAL_ERROR "cli/quorlanec.1 no longer begins its title with ${_quorlane_man_title}; "
                        "update cmake/QuorlaneInstall.cmake, which puts the version there")
  endif()
  string(REPLACE "${_quorlane_man_title}" ".TH QUORLANEC 1 \"\" \"quorlane ${PROJECT_VERSION}\""
         _quorlane_man_page "${_quorlane_man_page}")
  file(WRITE "${_quorlane_generated}/quorlanec.1" "${_quorlane_man_page}")
  install(FILES "${_quorlane_generated}/quorlanec.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

if(TARGET quorlane_program)
  # quorlane finds the library beside it, as quorlanec does.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(_quorlane_tool_rpath "${CMAKE_INSTALL_LIBDIR}")
  else()
    file(RELATIVE_PATH _quorlane_tool_bin_to_lib "/prefix/${CMAKE_INSTALL_BINDIR}"
         "/prefix/${CMAKE_INSTALL_LIBDIR}")
    set(_quorlane_tool_rpath "$ORIGIN/${_quorlane_tool_bin_to_lib}")
  endif()
  set_target_properties(quorlane_program PROPERTIES INSTALL_RPATH "${_quorlane_tool_rpath}")
  install(TARGETS quorlane_program RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

  set(_quorlane_tool_man_source "${PROJECT_SOURCE_DIR}/cli/quorlane.1")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${_quorlane_tool_man_source}")
  file(READ "${_quorlane_tool_man_source}" _quorlane_tool_man_page)
  set(_quorlane_tool_man_title ".TH QUORLANE 1 \"\" \"quorlane\"")
  string(FIND "${_quorlane_tool_man_page}" "${_quorlane_tool_man_title}" _quorlane_tool_man_at)
  if(_quorlane_tool_man_at EQUAL -1)
    message(FATAL_ERROR "cli/quorlane.1 no longer begins its title with ${_quorlane_tool_man_title}; "
                        "update cmake/QuorlaneInstall.cmake, which puts the version there")
  endif()
  string(REPLACE "${_quorlane_tool_man_title}" ".TH QUORLANE 1 \"\" \"quorlane ${PROJECT_VERSION}\""
         _quorlane_tool_man_page "${_quorlane_tool_man_page}")
  file(WRITE "${_quorlane_generated}/quorlane.1" "${_quorlane_tool_man_page}")
  install(FILES "${_quorlane_generated}/quorlane.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

  # Where bash-completion looks for a command's completion when it is first completed.
  install(FILES "${PROJECT_SOURCE_DIR}/cli/quorlane.bash"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions"
          RENAME quorlane)
endif()

include("${CMAKE_CURRENT_LIST_DIR}/QuorlanePackaging.cmake")

if(QUORLANE_TESTS)
  include("${PROJECT_SOURCE_DIR}/tests/install/installed_tree.cmake")
endif()
