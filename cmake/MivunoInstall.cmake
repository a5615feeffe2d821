# What `cmake --install` puts on a system, and the Debian package CPack makes of it (scripts/package).
# The window's executable `mivuno` is installed by src/app; the rest of the installed files are named here:
# mivuno-cli, its man page, the desktop entry and the icon in the hicolor theme.
include(GNUInstallDirs)

install(TARGETS mivuno-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian keeps man pages compressed; -n leaves the time out, so the package's bytes repeat.
find_program(MIVUNO_GZIP gzip REQUIRED)
set(mivuno_man ${CMAKE_BINARY_DIR}/share/mivuno-cli.1.gz)
add_custom_command(OUTPUT ${mivuno_man}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share
  COMMAND ${MIVUNO_GZIP} -9nc ${PROJECT_SOURCE_DIR}/share/man/mivuno-cli.1 > ${mivuno_man}
  DEPENDS ${PROJECT_SOURCE_DIR}/share/man/mivuno-cli.1
  COMMENT "Compressing the man page of mivuno-cli"
  VERBATIM)
add_custom_target(mivuno_man ALL DEPENDS ${mivuno_man})
install(FILES ${mivuno_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/share/mivuno.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon sizes share/icons/make_icons.py draws, and the same design as an SVG.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/share/icons/hicolor/${size}x${size}/apps/mivuno.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/share/icons/hicolor/scalable/apps/mivuno.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package. Its library dependencies are computed from the executables (dpkg-shlibdeps); named
# here are what no library link shows: the CJK font the window's Chinese texts are drawn with, and Qt's
# platform plugins, without which the window cannot open on any display.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivuno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Cast a video or stream address to a TV on the local network")
set(CPACK_PACKAGE_DESCRIPTION
    "Mivuno finds UPnP/DLNA renderers and Fling receivers on the local network, makes them play an address\n\
or a local video file it serves over HTTP, and keeps a list of channels. The window is mivuno, the same\n\
core runs from a terminal as mivuno-cli.")
set(CPACK_PACKAGE_CONTACT "Mivuno maintainers <maintainers@mivuno.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-qpa-plugins")
include(CPack)
