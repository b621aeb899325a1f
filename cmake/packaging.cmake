# Packages made by CPack from the install rules: `cpack -G DEB` in the build
# folder gives ciku_VERSION_amd64.deb on Debian. Included last by the top
# CMakeLists.txt, once every install rule is known.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME ciku)
set(CPACK_PACKAGE_VENDOR "The ciku developers")
set(CPACK_PACKAGE_CONTACT "The ciku developers <ciku@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of .gds word libraries into .emc import files")
# One string without quotes or semicolons, which CPack would mangle.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "ciku reads vocabulary word libraries in the binary .gds format and writes\n"
    "import files (.emc) that the Corvantis trainer loads with its add import.\n"
    "The wizard window, ciku, shows the library's title and every English word\n"
    "and meaning before it writes. gds2emc converts on the command line, for\n"
    "scripts and batches. The library's text reaches the import file byte for\n"
    "byte.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ciku.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The programs are built with Debian's hardening flags (cmake/hardening.cmake),
# and scripts/test-debian-package.sh fails on any hardening-* tag of lintian; with
# them, `lintian --info` reports no tag at all.

# Each platform chooses its generators; on Linux, the Debian package.
if(NOT WIN32)
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION education)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # dpkg-shlibdeps names the libraries the two programs link (Qt, libc,
    # libstdc++, and SQLite and minizip for the Anki package).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # dpkg's triggers of shared-mime-info, desktop-file-utils and the icon
    # theme refresh their caches; without them ciku still runs, unlisted.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")

    find_program(CIKU_GZIP gzip REQUIRED)
    # The version in the changelog must be the one packaged.
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
    if(NOT changelog_head MATCHES "^ciku \\(${PROJECT_VERSION}\\) ")
        message(FATAL_ERROR "packaging/changelog does not start with version ${PROJECT_VERSION}")
    endif()
    set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
    add_custom_command(OUTPUT ${changelog}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
        COMMAND ${CIKU_GZIP} -9nf ${changelog}
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
        VERBATIM)
    add_custom_target(package_changelog ALL DEPENDS ${changelog}.gz)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}.gz
            DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
    include(${CMAKE_CURRENT_LIST_DIR}/windows/packaging.cmake)
endif()

include(CPack)
