# The Linux build as a Debian package: `cpack -G DEB` in the build folder
# gives trezvanik_<version>_<arch>.deb with what `cmake --install` installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trezvanik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Joke medals in the notification area")
set(CPACK_PACKAGE_DESCRIPTION "Trezvanik puts eight icons into the notification area: seven medals on\n\
ribbons that open a mock-Russian message box, and a command icon with an\n\
About box and a farewell dialog. It docks into XEmbed system trays and\n\
shows its icons as StatusNotifierItems on desktops that host them.")
# A distributor puts their own name here.
set(TREZ_MAINTAINER "Trezvanik maintainers <maintainers@users.noreply.c-seed-a5843ff5.example>"
    CACHE STRING "The Debian package's Maintainer field")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TREZ_MAINTAINER}")
# The package's version is the program's with a Debian revision, and the
# changelog's latest entry must name it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog trez_changelog_top LIMIT_COUNT 1)
set(trez_deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT trez_changelog_top MATCHES "^trezvanik \\(${trez_deb_version}\\) ")
  message(FATAL_ERROR "packaging/changelog's latest entry is not for ${trez_deb_version}: ${trez_changelog_top}")
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Libraries from the binary; the typefaces the dialogs are drawn in are
# files the program opens, and the text and bus libraries are loaded when
# first needed, so the binary does not name them: they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine, fonts-dejavu-core, libfreetype6, libfontconfig1, libsystemd0")
include(CPack)
