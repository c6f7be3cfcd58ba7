# The Windows distribution, made by every build of the windows preset:
#   build-windows/age-calculator-<version>-windows-x64.zip   the portable zip
#   build-windows/age-calculator-<version>-setup.exe         the installer
# Both hold the program, LICENSE.txt, a README.txt for Windows users and the
# licences of what the program contains (third-party/).
find_program(AGE_MAKENSIS makensis REQUIRED)
find_program(AGE_ZIP zip REQUIRED)

set(AGE_DISTRIBUTION_NAME age-calculator-${PROJECT_VERSION}-windows-x64)
set(AGE_STAGE ${PROJECT_BINARY_DIR}/stage/${AGE_DISTRIBUTION_NAME})
set(AGE_ZIP_FILE ${PROJECT_BINARY_DIR}/${AGE_DISTRIBUTION_NAME}.zip)
set(AGE_SETUP_FILE ${PROJECT_BINARY_DIR}/age-calculator-${PROJECT_VERSION}-setup.exe)

# The texts with Windows' line ends, for Notepad.
set(AGE_TEXTS ${PROJECT_BINARY_DIR}/texts)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${AGE_TEXTS}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/share/doc/windows/README.txt.in ${AGE_TEXTS}/README.txt @ONLY NEWLINE_STYLE CRLF)

# The libraries linked in: freeglut and GLEW (their licences, and Debian's
# account of their source packages), the MinGW-w64 runtime with its
# threads library, and GCC's runtime libraries.
set(AGE_RUNTIME_LICENCES
  /usr/share/doc/mingw-w64-common/copyright mingw-w64.txt
  /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt)
set(licence_copies "")
foreach(name freeglut glew)
  list(APPEND licence_copies
    COMMAND ${CMAKE_COMMAND} -E copy ${AGE_WINDOWS_LICENCES}/${name}.txt ${AGE_STAGE}/third-party/${name}.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${AGE_WINDOWS_LICENCES}/${name}.debian-copyright.txt
      ${AGE_STAGE}/third-party/${name}.debian-copyright.txt)
endforeach()
list(LENGTH AGE_RUNTIME_LICENCES pair_items)
math(EXPR last_pair "${pair_items} - 2")
foreach(at RANGE 0 ${last_pair} 2)
  math(EXPR name_at "${at} + 1")
  list(GET AGE_RUNTIME_LICENCES ${at} source)
  list(GET AGE_RUNTIME_LICENCES ${name_at} name)
  list(APPEND licence_copies COMMAND ${CMAKE_COMMAND} -E copy ${source} ${AGE_STAGE}/third-party/${name})
endforeach()

add_custom_command(
  OUTPUT ${AGE_ZIP_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${AGE_STAGE} ${AGE_ZIP_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${AGE_STAGE}/third-party
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:age-calculator> ${AGE_TEXTS}/LICENSE.txt ${AGE_TEXTS}/README.txt
    ${AGE_STAGE}
  ${licence_copies}
  # -X: no Unix owners or times beyond the plain ones.
  COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/stage ${AGE_ZIP} -q -r -X ${AGE_ZIP_FILE}
    ${AGE_DISTRIBUTION_NAME}
  DEPENDS age-calculator ${AGE_TEXTS}/LICENSE.txt ${AGE_TEXTS}/README.txt
  COMMENT "Making ${AGE_DISTRIBUTION_NAME}.zip")

add_custom_command(
  OUTPUT ${AGE_SETUP_FILE}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${AGE_STAGE} -DOUTFILE=${AGE_SETUP_FILE} -DVERSION=${PROJECT_VERSION}
    -DPUBLISHER=${AGE_PUBLISHER} -DICON=${AGE_ICON_FILE} -DMAKENSIS=${AGE_MAKENSIS}
    -DSCRIPT=${PROJECT_SOURCE_DIR}/cmake/windows_installer.nsi -P ${PROJECT_SOURCE_DIR}/cmake/make_installer.cmake
  DEPENDS ${AGE_ZIP_FILE} ${AGE_ICON_FILE} ${PROJECT_SOURCE_DIR}/cmake/windows_installer.nsi
    ${PROJECT_SOURCE_DIR}/cmake/make_installer.cmake
  COMMENT "Making age-calculator-${PROJECT_VERSION}-setup.exe")

add_custom_target(age_windows_distribution ALL DEPENDS ${AGE_ZIP_FILE} ${AGE_SETUP_FILE})
