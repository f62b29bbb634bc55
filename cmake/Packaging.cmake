# The Debian package of ZOKA: `cpack -G DEB` in the build folder writes
# zoka_<version>_<arch>.deb with everything that `cmake --install` puts
# under /usr. The package's own texts (copyright, changelog) are installed
# by cli/CMakeLists.txt; resources/debian/changelog must start with this
# version.
set(ZOKA_PACKAGE_MAINTAINER "The ZOKA developers <maintainers@users.noreply.c-seed-b002b72d.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zoka)
set(CPACK_PACKAGE_VENDOR "The ZOKA developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZOKA_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped programs; lintian refuses unstripped ones.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZOKA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZOKA_HOME_PAGE})
if(NOT CPACK_DEBIAN_PACKAGE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://enterpriseforever.com/")
endif()
# The libraries the programs link, as dpkg-shlibdeps finds them (dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugin is loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tape deck for the Enterprise 128 home computer
ZOKA plays Enterprise 128 tape files (.tap) through the sound card into
the machine's tape input and records what the machine saves back into tape
files. It turns tape files into WAV recordings and back, recovers the
blocks of old cassette recordings, splits tape files into their files and
builds them from files.
.
The package holds the Qt deck zoka and the command-line tool zoka-tape.")

include(CPack)
