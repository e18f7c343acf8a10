# The Debian package, korvane_<version>_amd64.deb (scripts/package.sh, or
# `cpack -G DEB` in any build tree): whatever the install rules install,
# under /usr, with the dependencies dpkg-shlibdeps reads from the binaries,
# so that a program or library added later needs nothing here.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(KORVANE_PACKAGE_MAINTAINER "Korvane maintainers <maintainers@korvane.example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stock quote server for desktop quote trackers")
set(CPACK_PACKAGE_DESCRIPTION [=[
Korvane fetches current stock quotes from three quote sites
(Canada-Stockwatch, Yahoo and Canoe) for a quote-tracking application, which
starts it over the D-Bus session bus and hands it ticker symbols in its own
convention. The quotes come back as tables with named columns, with
progress and status texts.

The package holds korvane-server, the bus service, which the session bus
starts when a host first calls it; korvane, a command that prints quotes as
a table, CSV, JSON or price entries for ledger and beancount; and
korvane-demo-site, a local stand-in for the three sites.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The server is of use only on a session bus; the command runs without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-dbus-session-bus | dbus-session-bus")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's own layout of what CMake installs as it is: the manual pages
# compressed, the copyright file and the changelog. CPack hands every
# CPACK_ variable on to the script.
set(CPACK_KORVANE_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/debian_tree.cmake)
include(CPack)
