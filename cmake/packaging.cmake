# Installing and packaging: the manual pages, the bash completion, the
# AppStream metadata, the licence and the changelog, and CPack's Debian
# package of everything `cmake --install` puts in place.
#
#   cmake --build BUILD && (cd BUILD && cpack -G DEB)   ->  BUILD/orvelta_0.1.0_amd64.deb

# Only for Linux: the Windows build has no use for any of it.
if(WIN32)
  return()
endif()

set(ORVELTA_PACKAGE orvelta)
set(ORVELTA_APP_ID org.orvelta.orvelta)
set(ORVELTA_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORVELTA_PACKAGE})
set(orvelta_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${orvelta_generated})

# Writes a generated file only when its text changes, so that nothing made
# from it is made again after every configure run.
function(orvelta_write_if_changed output text)
  file(WRITE ${output}.new "${text}")
  configure_file(${output}.new ${output} COPYONLY)
  file(REMOVE ${output}.new)
endfunction()

# Debian wants man pages and changelogs compressed with gzip -9, without a
# time stamp or file name in the header, so that two builds give the same bytes.
find_program(ORVELTA_GZIP gzip REQUIRED)
set(orvelta_gzipped)
function(orvelta_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${ORVELTA_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
  set(orvelta_gzipped ${orvelta_gzipped} ${output} PARENT_SCOPE)
endfunction()

# Manual pages: the sources carry a version in their title line; the
# installed pages carry the project's.
set(orvelta_man_pages orvelta-export)
if(TARGET orvelta)
  list(APPEND orvelta_man_pages orvelta)
endif()
foreach(page IN LISTS orvelta_man_pages)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  string(REGEX REPLACE "\"Orvelta [0-9.]+\"" "\"Orvelta ${PROJECT_VERSION}\"" text "${text}")
  orvelta_write_if_changed(${orvelta_generated}/${page}.1 "${text}")
  orvelta_gzip(${orvelta_generated}/${page}.1 ${orvelta_generated}/${page}.1.gz)
  install(FILES ${orvelta_generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(licence_body)
set(in_body FALSE)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_body TRUE)
  endif()
  if(in_body)
    if(line STREQUAL "")
      string(APPEND licence_body " .\n")
    else()
      string(APPEND licence_body " ${line}\n")
    endif()
  endif()
endforeach()
orvelta_write_if_changed(${orvelta_generated}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Orvelta
Upstream-Contact: Orvelta developers <devel@orvelta.org>

Files: *
Copyright: 2026 The Orvelta developers
License: Expat
${licence_body}")
install(FILES ${orvelta_generated}/copyright DESTINATION ${ORVELTA_DOC_DIR})

orvelta_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${orvelta_generated}/changelog.gz)
install(FILES ${orvelta_generated}/changelog.gz DESTINATION ${ORVELTA_DOC_DIR})

add_custom_target(orvelta_docs ALL DEPENDS ${orvelta_gzipped})

install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvelta-export.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME orvelta-export)
if(TARGET orvelta)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/${ORVELTA_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# A stripped install (CPack's, or `cmake --install --strip`) also drops the
# compiler's identification and note sections, as Debian's own packages do.
set(orvelta_strip_more [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program @CMAKE_INSTALL_BINDIR@/orvelta @CMAKE_INSTALL_BINDIR@/orvelta-export
                    @CMAKE_INSTALL_LIBEXECDIR@/orvelta/orvelta-raw-probe)
      set(file "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${program}")
      if(EXISTS "${file}")
        execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${file}"
          COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])
string(CONFIGURE "${orvelta_strip_more}" orvelta_strip_more @ONLY)
install(CODE "${orvelta_strip_more}")

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ORVELTA_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The Orvelta developers")
set(CPACK_PACKAGE_CONTACT "Orvelta developers <devel@orvelta.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list a folder tree of photos as two text tables")
set(CPACK_PACKAGE_DESCRIPTION
"Orvelta walks a folder tree of photos and writes two plain text tables
into its start folder, for import into a database or a spreadsheet: a
photo table with one row per file (path, folder, extension, size, width
and height of JPEG and BMP pictures, date) and a series table with one
row per folder. Paths can be absolute or relative, quoted or not, with
any one character as the column separator; width and height come from
the picture's header alone.

The package holds the window program orvelta (German texts, Qt 6) and
the console exporter orvelta-export for scripts and scheduled jobs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by the programs when a run needs them (a catalogue, compressed
# metadata), so not among the libraries the package's programs link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqlite3-0, zlib1g, libbrotli1")

include(CPack)
