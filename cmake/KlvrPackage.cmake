# The Debian package: cpack -G DEB in a build folder configured with -DCMAKE_INSTALL_PREFIX=/usr
# (README, "Debian package"). Dependencies come from dpkg-shlibdeps.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian package: configure with -DCMAKE_INSTALL_PREFIX=/usr to build one")
endif()

set(KLVR_PACKAGE_MAINTAINER "Kelvaroon 3D developers <klvr-devel@example.org>"
    CACHE STRING "Maintainer named in the Debian package")
set(KLVR_PACKAGE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/klvr")

# Every Debian package carries its copyright file and its changelog (compressed, reproducibly).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${KLVR_PACKAGE_DOC_DIR})
find_program(KLVR_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND ${KLVR_GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(klvr_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${KLVR_PACKAGE_DOC_DIR})
# The lintian warnings left, each with its reason (packaging/lintian-overrides): the package holds
# the library's development files, and its empty postinst and postrm stand in for CPack's ldconfig
# calls, which the ldconfig trigger makes needless.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME klvr)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME klvr)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo screen saver: a photograph on a moving 3-D object")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvaroon 3D shows one of your photographs texture-mapped onto a turning,
moving three-dimensional object (a flat square, a cube, or a custom surface
of revolution), drawn by its own software rasteriser, with sparkles around it
and an optional password on the way back to the desktop. It runs on its own
or inside the window of an X screen-saver daemon.
.
The package also holds the image library libtylo (BMP, PCX, JPEG and PNG files
into 8-bit pixel blocks with a 236-colour palette) with its header and
pkg-config file, and the tools klvr-render and tylo-dump.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KLVR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The dialogs' narrow font, which their texts are laid out to fit, and the font of file names in
# every script.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-extra, fonts-wqy-microhei")
# libtylo's private dependency, found by dpkg-shlibdeps in the package itself.
string(REGEX REPLACE "^/" "" klvr_package_libdir "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${klvr_package_libdir}" "${klvr_package_libdir}/klvr")
# A shlibs file for libtylo.so.1, so that packages built against it depend on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The loader's cache is refreshed through libc's ldconfig trigger, not by maintainer scripts: the
# empty postinst and postrm keep CPack from writing ldconfig calls into its own.
# The symbols file lists libtylo's five exports, the only names its export map lets out.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers ${CMAKE_SOURCE_DIR}/packaging/symbols
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_STRIP_FILES ON)
include(CPack)
