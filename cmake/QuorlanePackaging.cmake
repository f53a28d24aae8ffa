# `make package`: one package, quorlane, as a .deb for Debian and as a .tar.gz to unpack
# anywhere, both made by CPack from the install rules.
set(CPACK_PACKAGE_NAME "quorlane")
set(CPACK_PACKAGE_VENDOR "The quorlane developers")
set(CPACK_PACKAGE_CONTACT "The quorlane developers <quorlane@example.org>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "libquorlane renders logic-less text templates against JSON or YAML data under\n"
  "explicit limits, and stores compiled templates as self-checking binary archives.\n"
  "quorlanec renders a template file from the command line; quorlane renders\n"
  "with merged data and partial folders, in batches, and writes and checks archives.\n"
  "The package holds the shared library with its headers, CMake package and\n"
  "pkg-config module, quorlanec and quorlane with their manual pages, and the bash\n"
  "completion of quorlane.")
set(CPACK_GENERATOR "DEB;TGZ")
# Packages carry no debugging information, whatever the build type.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "libs")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# dpkg-shlibdeps names the libraries the binaries link (libyaml-0-2, libxxhash0 and the C
# and C++ runtimes) with the versions this build needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A shlibs file and the ldconfig trigger, so the library is found as soon as it is installed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

# Source packages leave out the repository and every build folder.
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/fuzz/out/")

include(CPack)
