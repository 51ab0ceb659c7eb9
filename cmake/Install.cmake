# Installed layout: a self-contained folder <prefix>/lib/corvane holding the
# window program and the command-line lister with their own files beside
# them, <prefix>/bin/corvane and <prefix>/bin/corvane-list leading to them, a
# desktop entry and the icon in the hicolor theme.
include(GNUInstallDirs)
set(CORVANE_APP_ID example.harrowdel.Corvane)
set(CORVANE_INSTALL_DIR lib/corvane)

install(TARGETS corvane corvane-list RUNTIME DESTINATION ${CORVANE_INSTALL_DIR})
install(FILES assets/HAND-M.CUR assets/drag.ico DESTINATION ${CORVANE_INSTALL_DIR})
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/assets/Samples)
  install(DIRECTORY assets/Samples DESTINATION ${CORVANE_INSTALL_DIR})
endif()
# Both programs get a link in bin/.
foreach(program IN ITEMS corvane corvane-list)
  install(CODE "
    set(bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bindir}\")
    file(REMOVE \"\${bindir}/${program}\")
    file(CREATE_LINK ../${CORVANE_INSTALL_DIR}/${program} \"\${bindir}/${program}\" SYMBOLIC)
    message(STATUS \"Installing: \${bindir}/${program} -> ../${CORVANE_INSTALL_DIR}/${program}\")
  ")
endforeach()
install(FILES packaging/${CORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size IN ITEMS 32 48 128 256)
  install(FILES assets/icons/corvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${CORVANE_APP_ID}.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Harrowdel")
set(CPACK_PACKAGE_CONTACT "Team Harrowdel <support@harrowdel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "List the contents of many archives at once")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shared-library scan finds the libraries the program links; the window
# system plugin that Qt loads at run time is named here.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)
