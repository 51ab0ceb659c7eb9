# Installed layout: a self-contained folder <prefix>/lib/corvane holding the
# window program and the command-line lister with their own files beside
# them, <prefix>/bin/corvane and <prefix>/bin/corvane-list leading to them, a
# desktop entry, AppStream metadata and the icon in the hicolor theme, the
# manual pages, shell completion for corvane-list and each package's
# documentation folder.
#
# Two install components, one Debian package each (CPack's DEB component
# packaging):
#   lister  -> corvane-list: the command-line lister alone (Qt Core, no
#              graphical libraries)
#   window  -> corvane: the window program and its files; depends on
#              corvane-list
# scripts/package.sh builds both from a build folder without tests or
# benchmarks.
include(GNUInstallDirs)
set(CORVANE_APP_ID example.harrowdel.Corvane)
set(CORVANE_INSTALL_DIR lib/corvane)
set(CORVANE_HOMEPAGE "https://harrowdel.example/corvane/")
set(CORVANE_CONTACT "Team Harrowdel <support@harrowdel.example>")
set(CORVANE_PACKAGE_RELEASE 1)
set(CORVANE_PACKAGE_VERSION ${PROJECT_VERSION}-${CORVANE_PACKAGE_RELEASE})
set(CORVANE_PACKAGE_FILES ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${CORVANE_PACKAGE_FILES})

# The 7-Zip that is carried: the Debian package that holds the embedded
# program, its version and its source package. Configured again when the
# program changes (an upgrade of p7zip-full).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CORVANE_7Z_PROGRAM})
set(CARRIED_7ZIP_PACKAGE "")
execute_process(COMMAND dpkg-query -S ${CORVANE_7Z_PROGRAM}
                OUTPUT_VARIABLE owner RESULT_VARIABLE owner_status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(owner_status EQUAL 0 AND owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
  set(CARRIED_7ZIP_PACKAGE ${CMAKE_MATCH_1})
  execute_process(COMMAND dpkg-query -W -f=\${Version}\t\${source:Package}\t\${source:Version} ${CARRIED_7ZIP_PACKAGE}
                  OUTPUT_VARIABLE carried OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\t" ";" carried "${carried}")
  list(GET carried 0 CARRIED_7ZIP_VERSION)
  list(GET carried 1 CARRIED_7ZIP_SOURCE)
  list(GET carried 2 CARRIED_7ZIP_SOURCE_VERSION)
endif()
set(carried_copyright /usr/share/doc/${CARRIED_7ZIP_PACKAGE}/copyright)
if(CARRIED_7ZIP_PACKAGE AND EXISTS ${carried_copyright})
  execute_process(COMMAND awk -f ${PROJECT_SOURCE_DIR}/cmake/carried_7zip_copyright.awk ${carried_copyright}
                  OUTPUT_VARIABLE CARRIED_7ZIP_STANZAS RESULT_VARIABLE awk_status)
  if(NOT awk_status EQUAL 0)
    message(FATAL_ERROR "Could not read the carried 7-Zip's copyright from ${carried_copyright}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${carried_copyright})
  # The package records the 7-Zip built into it (Debian's Built-Using).
  file(WRITE ${CORVANE_PACKAGE_FILES}/built-using "${CARRIED_7ZIP_SOURCE} (= ${CARRIED_7ZIP_SOURCE_VERSION})\n")
else()
  # A 7-Zip from elsewhere (-DCORVANE_7Z_PROGRAM=...): its terms are not
  # known here, and the copyright file says so.
  set(CARRIED_7ZIP_VERSION "(not from a Debian package)")
  set(CARRIED_7ZIP_SOURCE "unknown")
  set(CARRIED_7ZIP_SOURCE_VERSION "")
  set(CARRIED_7ZIP_STANZAS "Files: 7-Zip/*\nCopyright: Igor Pavlov\nLicense: LGPL-2.1+\nComment: ${CORVANE_7Z_PROGRAM} is not from a Debian package; check its terms.\n")
  file(REMOVE ${CORVANE_PACKAGE_FILES}/built-using)
endif()
configure_file(packaging/copyright.in ${CORVANE_PACKAGE_FILES}/copyright @ONLY)

# Manual pages and the changelog, compressed as Debian keeps them (gzip -9n:
# no name or time stamp inside, so the bytes depend on the text alone).
set(gzipped_files)
foreach(source IN ITEMS docs/man/corvane.1 docs/man/corvane-list.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${CORVANE_PACKAGE_FILES}/${name}.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source} > ${output}
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source}
                     COMMENT "Compressing ${source}")
  list(APPEND gzipped_files ${output})
endforeach()
add_custom_target(corvane_package_files ALL DEPENDS ${gzipped_files})
# Installing either program installs these too: building a program alone
# makes them.
add_dependencies(corvane corvane_package_files)
add_dependencies(corvane-list corvane_package_files)

# The command-line lister (package corvane-list).
install(TARGETS corvane-list RUNTIME DESTINATION ${CORVANE_INSTALL_DIR} COMPONENT lister)
install(FILES ${CORVANE_PACKAGE_FILES}/corvane-list.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT lister)
install(FILES packaging/completions/corvane-list.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME corvane-list COMPONENT lister)
install(FILES packaging/completions/_corvane-list DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
        COMPONENT lister)
install(FILES packaging/completions/corvane-list.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
        COMPONENT lister)

# The window program and its own files (package corvane).
install(TARGETS corvane RUNTIME DESTINATION ${CORVANE_INSTALL_DIR} COMPONENT window)
install(FILES assets/HAND-M.CUR assets/drag.ico DESTINATION ${CORVANE_INSTALL_DIR} COMPONENT window)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/assets/Samples)
  install(DIRECTORY assets/Samples DESTINATION ${CORVANE_INSTALL_DIR} COMPONENT window)
endif()
install(FILES ${CORVANE_PACKAGE_FILES}/corvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
install(FILES packaging/${CORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT window)
install(FILES packaging/${CORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT window)
foreach(size IN ITEMS 32 48 128 256)
  install(FILES assets/icons/corvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${CORVANE_APP_ID}.png COMPONENT window)
endforeach()

# Each program gets a link in bin/; each package its documentation folder.
foreach(pair IN ITEMS "corvane-list:lister" "corvane:window")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 program)
  list(GET pair 1 component)
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(REMOVE \"\${bindir}/${program}\")
    file(CREATE_LINK ../${CORVANE_INSTALL_DIR}/${program} \"\${bindir}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bindir}/${program} -> ../${CORVANE_INSTALL_DIR}/${program}\")
  " COMPONENT ${component})
  install(FILES README.md ${CORVANE_PACKAGE_FILES}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program}
          COMPONENT ${component})
  install(FILES ${CORVANE_PACKAGE_FILES}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${program}
          RENAME changelog.Debian.gz COMPONENT ${component})
  # The lintian tags that do not apply, each with its reason (see
  # docs/decisions.md).
  install(FILES packaging/lintian/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Harrowdel")
set(CPACK_PACKAGE_CONTACT "${CORVANE_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${CORVANE_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lister window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CORVANE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SOURCE corvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_LISTER_PACKAGE_NAME corvane-list)
set(CPACK_DEBIAN_LISTER_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_LISTER_DESCRIPTION "list the files inside many archives from the command line
corvane-list lists what is inside many archives at once and writes one line
per file: the archive's path, a slash, and the file's path inside it. It
takes archive files, folders to search for archives (by extension) and
lists of paths (--files-from, also NUL-separated), and writes the rows to
standard output or safely to a file.

It reads an archive's own index where that gives exactly the rows an
extraction would (zip, 7z, tar, through libarchive), and otherwise extracts
the archive into a private scratch folder with the 7-Zip console program it
carries (Debian's p7zip-full), removing everything again.

This package holds the command-line program alone; it needs no display and
links no graphical library. The window is in the package corvane.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME corvane)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION utils)
# The window system plugin that Qt loads at run time is named here; the
# shared-library scan finds the libraries the program links.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_COMPONENT_WINDOW_DEPENDS lister)
# Names in other scripts (Chinese, Japanese, Korean) need a font that has
# them.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "list the files inside many archives at once (window)
Corvane lists what is inside many archives at once and hands that list on
as text. Collect archives in a list (by file dialog, a whole folder tree by
extension, or by dropping them), start the listing, and get one row per
file inside every archive: the archive's path, a slash, and the file's
path inside it. Save the rows as a text file, or tick rows and copy them to the
clipboard; find rows by plain text or regular expression.

Each archive is extracted into a private scratch folder by the 7-Zip
console program Corvane carries (Debian's p7zip-full), or read from its own
index where that gives the same rows; damaged, encrypted and hostile
archives are reported, never trusted.

This package holds the window program; the command-line lister it shares
the engine with is in the package corvane-list.")
set(CPACK_STRIP_FILES ON)
include(CPack)
