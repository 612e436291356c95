# The Debian package: `cpack -G DEB` in the build folder makes tabulon_VERSION_ARCH.deb
# of everything the install rules put under /usr. Its dependencies are the packages
# of the shared libraries the programs are linked against, as dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulon)
set(CPACK_PACKAGE_CONTACT "Tabulon developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look into and edit SQLite database files, version 2 and 3")
set(CPACK_PACKAGE_DESCRIPTION
"Tabulon opens SQLite database files of the legacy version-2 format of the
2.8 engine series as well as version-3 files, for rescuing, inspecting and
editing old databases that other programs still use. Every file it writes
stays valid for those programs, and nothing stored is lost.

The window shows the tables and views of a database, an editable grid of
rows, the fields, indexes, triggers and CREATE text of each table, and an
SQL editor. The command tabulon-sql runs SQL on a database file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
