# What `cmake --install` puts in place, and the Debian package `cpack -G DEB`
# (tools/package) builds of it. Dependencies of the package are computed from
# the programs' shared libraries by dpkg-shlibdeps.
include(GNUInstallDirs)

set(BASELIFT_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS baselift-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page, compressed as Debian keeps them (-n: no name or time stamp,
# so that the package is the same from one build to the next).
set(BASELIFT_MAN_PAGE ${CMAKE_BINARY_DIR}/baselift-cli.1.gz)
add_custom_command(OUTPUT ${BASELIFT_MAN_PAGE}
                   COMMAND gzip -9n -c ${BASELIFT_PACKAGING}/baselift-cli.1 > ${BASELIFT_MAN_PAGE}
                   DEPENDS ${BASELIFT_PACKAGING}/baselift-cli.1
                   VERBATIM)
# The window program's man page and the package's changelog, the same way.
set(BASELIFT_WINDOW_MAN_PAGE ${CMAKE_BINARY_DIR}/baselift.1.gz)
add_custom_command(OUTPUT ${BASELIFT_WINDOW_MAN_PAGE}
                   COMMAND gzip -9n -c ${BASELIFT_PACKAGING}/baselift.1 > ${BASELIFT_WINDOW_MAN_PAGE}
                   DEPENDS ${BASELIFT_PACKAGING}/baselift.1
                   VERBATIM)
set(BASELIFT_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${BASELIFT_CHANGELOG}
                   COMMAND gzip -9n -c ${BASELIFT_PACKAGING}/changelog > ${BASELIFT_CHANGELOG}
                   DEPENDS ${BASELIFT_PACKAGING}/changelog
                   VERBATIM)
add_custom_target(baselift-man-page ALL DEPENDS ${BASELIFT_MAN_PAGE} ${BASELIFT_WINDOW_MAN_PAGE} ${BASELIFT_CHANGELOG})
install(FILES ${BASELIFT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Every Debian package carries its copyright and changelog in /usr/share/doc/<package>.
install(FILES ${BASELIFT_PACKAGING}/copyright ${BASELIFT_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/baselift)
install(FILES ${BASELIFT_PACKAGING}/baselift-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME baselift-cli)

if(BASELIFT_GUI)
  install(TARGETS baselift RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${BASELIFT_WINDOW_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${BASELIFT_PACKAGING}/baselift.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${BASELIFT_PACKAGING}/baselift-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME baselift.xml)
  install(FILES ${BASELIFT_PACKAGING}/io.github.baselift.Baselift.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${BASELIFT_PACKAGING}/icons/${size}x${size}/baselift.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${BASELIFT_PACKAGING}/icons/baselift.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME baselift)
set(CPACK_PACKAGE_VENDOR "Baselift")
set(CPACK_PACKAGE_CONTACT "Baselift maintainers <maintainers@baselift.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game database converter between the desktop and the mobile edition")
# Lines of at most 80 columns, none beginning with a dot, as Debian's control
# files want them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Baselift converts a database of recorded games between the desktop"
       "edition's .bbp file and the mobile edition's .bbpn (SQLite 3) file. It"
       "ships a window program, baselift, and a command-line tool, baselift-cli,"
       "which also inspects, checks and repairs both kinds of file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its translations and platform plugins at run time, which
# dpkg-shlibdeps cannot see.
if(BASELIFT_GUI)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-qpa-plugins")
endif()
include(CPack)
