# What `cmake --install` puts on a system, and the Debian package CPack makes of it (scripts/package).
# The window's executable `mivuno` is installed by src/app; the rest of the installed files are named here:
# mivuno-cli, the man pages of both, the copyright file and the changelog, the desktop entry and the icon in
# the hicolor theme.
include(GNUInstallDirs)

install(TARGETS mivuno-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian keeps man pages and changelogs compressed; -n leaves the name and time out, so the package's bytes
# repeat.
find_program(MIVUNO_GZIP gzip REQUIRED)
set(mivuno_compressed)
function(mivuno_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share
    COMMAND ${MIVUNO_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
  set(mivuno_compressed ${mivuno_compressed} ${output} PARENT_SCOPE)
endfunction()
mivuno_gzip(${PROJECT_SOURCE_DIR}/share/man/mivuno.1 ${CMAKE_BINARY_DIR}/share/mivuno.1.gz)
mivuno_gzip(${PROJECT_SOURCE_DIR}/share/man/mivuno-cli.1 ${CMAKE_BINARY_DIR}/share/mivuno-cli.1.gz)
mivuno_gzip(${PROJECT_SOURCE_DIR}/share/doc/changelog ${CMAKE_BINARY_DIR}/share/changelog.gz)
add_custom_target(mivuno_compressed_docs ALL DEPENDS ${mivuno_compressed})
install(FILES ${CMAKE_BINARY_DIR}/share/mivuno.1.gz ${CMAKE_BINARY_DIR}/share/mivuno-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/share/doc/copyright ${CMAKE_BINARY_DIR}/share/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mivuno)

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
# Each line of the description within 80 characters (with the space Debian puts before it).
set(CPACK_PACKAGE_DESCRIPTION
    "Mivuno finds UPnP/DLNA renderers and Fling receivers on the local network,\n\
makes them play an address or a local video file it serves over HTTP, and\n\
keeps a list of channels. The window is mivuno; the same core runs from a\n\
terminal as mivuno-cli.")
set(CPACK_PACKAGE_CONTACT "Mivuno maintainers <maintainers@mivuno.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-qpa-plugins")
include(CPack)
