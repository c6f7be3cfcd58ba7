# Installing the program for a desktop, and its Debian package:
#   cmake --install build --prefix /usr/local
#   (cd build && cpack -G DEB)
include(GNUInstallDirs)

install(TARGETS age-calculator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry; StartupWMClass is the class in the window's WM_CLASS.
install(FILES ${PROJECT_SOURCE_DIR}/share/applications/age-calculator.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The AppStream metadata that software centres show; its launchable is the
# menu entry above.
install(FILES ${PROJECT_SOURCE_DIR}/share/metainfo/io.github.age_calculator.AgeCalculator.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Every size that tools/generate_icons.py writes.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page carries the project's version and is installed
# compressed, as Debian keeps its manual pages.
find_program(AGE_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/share/man/man1/age-calculator.1.in ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1 @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1.gz
  COMMAND ${AGE_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1
  DEPENDS ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1
  COMMENT "Compressing the manual page")
add_custom_target(age_manual_page ALL DEPENDS ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1.gz)
install(FILES ${PROJECT_BINARY_DIR}/share/man/man1/age-calculator.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licences (a machine-readable Debian copyright file) and the package's
# history, compressed like the manual page.
configure_file(${PROJECT_SOURCE_DIR}/share/doc/changelog.Debian ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian
  COPYONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian.gz
  COMMAND ${AGE_GZIP} -9 -n -f -k ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(age_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/share/doc/copyright
  ${PROJECT_BINARY_DIR}/share/doc/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package, built from the release tree with cpack -G DEB.
set(AGE_PACKAGE_MAINTAINER "age-calculator developers <age-calculator-developers@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME age-calculator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${AGE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive age calculator on an emulated PC colour text screen")
set(CPACK_PACKAGE_DESCRIPTION
  "A small interactive program that asks, in Hungarian, for the year you were
born and for the current year, and prints the difference. It runs in a window
that shows an 80x25 PC colour text screen, refuses every keystroke that would
not make a number the moment it is typed, and waits for a key before it ends.
SDL2 shows its error boxes and nothing else.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds for the linked libraries, and SDL2 by
# name when the program only loads it at run time (see the project config).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_project_config.cmake.in
  ${PROJECT_BINARY_DIR}/cpack_project_config.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake
  INPUT ${PROJECT_BINARY_DIR}/cpack_project_config.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_project_config.cmake)
# The message boxes draw their text with the X server's core fonts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-base")
include(CPack)
