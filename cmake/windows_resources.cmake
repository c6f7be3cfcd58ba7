# The executable's resources: an icon made at build time from whatever
# icon PNGs are committed (tools/make_ico.py), the manifest and the version.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB AGE_ICON_PNGS ${PROJECT_SOURCE_DIR}/share/icons/hicolor/*/apps/age-calculator.png)
set(AGE_ICON_FILE ${PROJECT_BINARY_DIR}/age-calculator.ico)
add_custom_command(
  OUTPUT ${AGE_ICON_FILE}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/make_ico.py ${AGE_ICON_FILE} ${AGE_ICON_PNGS}
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/make_ico.py ${AGE_ICON_PNGS}
  COMMENT "Making the Windows icon from the icon PNGs")
set(AGE_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/runtime/platform/win32/age-calculator.manifest)
set(AGE_PUBLISHER "age-calculator developers")
configure_file(${PROJECT_SOURCE_DIR}/runtime/platform/win32/age-calculator.rc.in
  ${PROJECT_BINARY_DIR}/age-calculator.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/age-calculator.rc PROPERTIES
  OBJECT_DEPENDS "${AGE_ICON_FILE};${AGE_MANIFEST_FILE}")
set(AGE_WINDOWS_RESOURCES ${PROJECT_BINARY_DIR}/age-calculator.rc)
