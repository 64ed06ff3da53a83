# Read by cpack before it builds a package.
if(CPACK_GENERATOR STREQUAL "DEB" AND
   NOT (CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr" AND CPACK_CORVANTA_BINDIR STREQUAL "games"))
  message(FATAL_ERROR "A Debian package puts the game in /usr/games and its data in /usr/share, "
                      "but this build was configured for ${CPACK_PACKAGING_INSTALL_PREFIX}/"
                      "${CPACK_CORVANTA_BINDIR}, where the programs would look for their data: "
                      "build the package with scripts/build-deb.sh.")
endif()
