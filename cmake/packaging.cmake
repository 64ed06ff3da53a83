# Desktop integration (menu entry, icons, AppStream metadata), manual pages, the package's
# documents, and the Debian package built by `cpack -G DEB`.

# The reverse-DNS name under which software centres and menus know the game; changing it later
# makes it a different application for them.
set(CORVANTA_APP_ID "org.corvanta.corvanta")
# The day the version in project() was released: the manual pages and the AppStream release carry it.
set(CORVANTA_RELEASE_DATE "2026-12-16")
set(CORVANTA_RELEASE_DATE_RFC2822 "Wed, 16 Dec 2026 12:00:00 +0000")
set(CORVANTA_PACKAGE_MAINTAINER "The Corvanta team <corvanta@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Directories are created readable for all, whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(CORVANTA_SOUNDFONT "/usr/share/sounds/sf2/TimGM6mb.sf2")
set(packaging_out "${CMAKE_BINARY_DIR}/packaging")

# corvanta_gzip(IN OUT): OUT is IN compressed without a name or time stamp, so builds are the same
# byte for byte.
function(corvanta_gzip in out)
  add_custom_command(OUTPUT "${out}"
    COMMAND "${GZIP_PROGRAM}" -9nc "${in}" > "${out}"
    DEPENDS "${in}" VERBATIM)
endfunction()

set(man_pages corvanta-replay)
if(CORVANTA_APPS)
  list(APPEND man_pages corvanta)
endif()
set(gzipped)
foreach(page ${man_pages})
  configure_file(packaging/${page}.6.in "${packaging_out}/${page}.6" @ONLY)
  corvanta_gzip("${packaging_out}/${page}.6" "${packaging_out}/${page}.6.gz")
  list(APPEND gzipped "${packaging_out}/${page}.6.gz")
  install(FILES "${packaging_out}/${page}.6.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
configure_file(packaging/changelog.in "${packaging_out}/changelog" @ONLY)
corvanta_gzip("${packaging_out}/changelog" "${packaging_out}/changelog.gz")
list(APPEND gzipped "${packaging_out}/changelog.gz")
add_custom_target(corvanta-docs ALL DEPENDS ${gzipped})

set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/corvanta")
install(FILES "${packaging_out}/changelog.gz" packaging/copyright DESTINATION ${doc_dir})

if(CORVANTA_APPS)
  configure_file(packaging/corvanta.desktop.in "${packaging_out}/${CORVANTA_APP_ID}.desktop" @ONLY)
  configure_file(packaging/corvanta.metainfo.xml.in
                 "${packaging_out}/${CORVANTA_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${packaging_out}/${CORVANTA_APP_ID}.desktop"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${packaging_out}/${CORVANTA_APP_ID}.metainfo.xml"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # Made by tools/make_icons.py and kept in the repository, so a build needs no Python.
  foreach(size 48 128 256)
    install(FILES assets/icons/corvanta-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME corvanta.png)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvanta)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Corvanta team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "soccer game on a lattice of points, with lines and free kicks")
# CPack indents these lines and turns the empty one into the paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION
"Corvanta is a soccer game in the manner of the pen-and-paper game. The
ball moves from point to point of a lattice; every step draws a line in
the colour of the side that made it, and no point can be entered twice.
A side whose ball is blocked gives the other side a free kick.

Play against the computer at two strengths, or two people on one
keyboard. The package also holds corvanta-replay, which plays a recorded
game again without a window.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CORVANTA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library dependencies come from dpkg-shlibdeps; the soundfont is loaded by path at run time, so
# no tool can find it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# The programs look for their data where CMAKE_INSTALL_PREFIX says, so the package must install
# there too. Debian puts games in /usr/games; cmake/cpack_check.cmake refuses a package built
# for anywhere else (scripts/build-deb.sh configures it right).
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_CORVANTA_BINDIR "${CMAKE_INSTALL_BINDIR}")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_SOURCE_DIR}/cmake/cpack_check.cmake")
include(CPack)
