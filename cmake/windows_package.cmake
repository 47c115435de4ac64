# The Windows build's zip: orvelta-<version>-win64.zip with the window
# program, the console exporter, the raw prober they start (where the raw
# library was found) and the licence at the top of one folder.
# The installer (packaging/windows/build-msi.sh) holds the same files.
#
#   cmake --build build-win --target orvelta orvelta-export && (cd build-win && cpack -G ZIP)

if(NOT WIN32)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME orvelta)
set(CPACK_PACKAGE_VENDOR "The Orvelta developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME orvelta-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)  # no debug information in the package
# The tests and their library are not part of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
