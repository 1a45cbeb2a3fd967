# The Debian package: cpack -G DEB in a build folder configured for release.
set(CORVANE_PACKAGE_MAINTAINER "Corvane developers <corvane@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "database manager for MySQL/MariaDB and Firebird servers")
# The first line of the Description field is the summary; CPack indents
# these lines of the long description itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Corvane keeps a list of registered hosts for each server kind, lists the
tables of a chosen database, edits a table's rows in a grid with commit and
cancel, runs SQL statements, and exports the grid to a CSV file or an
Excel 97 workbook. Its window is in Japanese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries the program links come from dpkg-shlibdeps; the Qt SQL drivers
# are plug-ins loaded at run time, and the Japanese glyphs are a font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, libqt6sql6-ibase, fonts-noto-cjk")
# Qt's own dialogs in the user's language; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
