# The Debian package, built by CPack from this build tree (`make deb`). The library dependencies
# come from dpkg-shlibdeps; the QML modules the control panel loads at run time and Qt's SVG image
# plugin, which draws the symbols, are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(VELMORA_MAINTAINER "Velmora developers <dev@velmora.example>"
    CACHE STRING "Maintainer of the Debian package: name <address>")
set(CPACK_PACKAGE_CONTACT ${VELMORA_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
# Installed with DESTDIR into the staging folder, so the absolute /etc/pam.d lands in the package too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-workerscript, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "hide parts of the screen before sharing or recording it
Velmora puts masks of frosted glass or solid black above every window, so
that what they hide stays hidden in a screen share or a recording. A mask
can follow the window it is tied to; a full-screen cover can ask for the
user's password before it comes down. Four global shortcuts and shell
commands (velmora blur-area, cover, clear, toggle) drive it; a small
control panel sits at the top centre of the primary screen.")
# The PAM service is configuration the administrator may edit: dpkg keeps their version on upgrade
# and removes it on purge.
set(_conffiles ${CMAKE_BINARY_DIR}/debian-control/conffiles)
file(WRITE ${_conffiles} "${CMAKE_INSTALL_FULL_SYSCONFDIR}/pam.d/velmora\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_conffiles})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
