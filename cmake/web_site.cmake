# The page (the web preset): the program as WebAssembly with its script and
# its threads' worker, and the site around it, in site/ of the build tree:
#   index.html, page.js            the page and its side of the program
#   age-calculator.js, .wasm,      the program (Emscripten's output)
#   age-calculator.worker.js
#   manifest.webmanifest, icons/   for installing it as an app
#   service-worker.js              offline use, and the headers a host may
#                                  not send (cross-origin isolation)
# Any static web server can serve the folder.
set(AGE_SITE_DIR ${PROJECT_BINARY_DIR}/site)
set(AGE_PAGE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/runtime/platform/web/page)

# age_web_program(<target>): the page's link settings for a program target.
# main runs on a worker of its own (the browser's thread may never wait),
# the threads' workers are made before main starts, and the end of the run
# ends every worker and tells the page its status. The program reads no
# files, so Emscripten's file system is left out.
function(age_web_program target)
  target_link_options(${target} PRIVATE
    -sPROXY_TO_PTHREAD=1
    -sEXIT_RUNTIME=1
    -sPTHREAD_POOL_SIZE=5
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432
    -sMAXIMUM_MEMORY=1073741824
    -sENVIRONMENT=web,worker
    -sFILESYSTEM=0
    "-sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString']")
endfunction()

age_web_program(age-calculator)
set_target_properties(age-calculator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${AGE_SITE_DIR})

# The desktop's icons, every size there is, under their sizes' names.
file(GLOB AGE_ICON_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/share/icons/hicolor/*/apps/age-calculator.png)
set(AGE_ICON_LINKS "")
set(AGE_MANIFEST_ICONS "")
set(AGE_SITE_ICONS "")
foreach(icon IN LISTS AGE_ICON_FILES)
  get_filename_component(size_dir ${icon} DIRECTORY)
  get_filename_component(size_dir ${size_dir} DIRECTORY)
  get_filename_component(size ${size_dir} NAME)
  set(name icons/age-calculator-${size}.png)
  list(APPEND AGE_SITE_ICONS ${name})
  string(APPEND AGE_ICON_LINKS "<link rel=\"icon\" type=\"image/png\" sizes=\"${size}\" href=\"${name}\">\n")
  if(AGE_MANIFEST_ICONS)
    string(APPEND AGE_MANIFEST_ICONS ",\n")
  endif()
  string(APPEND AGE_MANIFEST_ICONS "    { \"src\": \"${name}\", \"sizes\": \"${size}\", \"type\": \"image/png\", \"purpose\": \"any\" }")
endforeach()
string(STRIP "${AGE_ICON_LINKS}" AGE_ICON_LINKS)

# age_web_site(<folder> <program target> <custom target> [ALL]): the site's
# files around the program into folder, and the service worker written last,
# with a digest of them all as its version.
function(age_web_site folder program site_target)
  cmake_parse_arguments(S "ALL" "" "" ${ARGN})
  set(all "")
  if(S_ALL)
    set(all ALL)
  endif()
  set(outputs "")
  configure_file(${AGE_PAGE_SOURCE_DIR}/index.html.in ${folder}/index.html @ONLY)
  configure_file(${AGE_PAGE_SOURCE_DIR}/manifest.webmanifest.in ${folder}/manifest.webmanifest @ONLY)
  add_custom_command(OUTPUT ${folder}/page.js
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${AGE_PAGE_SOURCE_DIR}/page.js ${folder}/page.js
    DEPENDS ${AGE_PAGE_SOURCE_DIR}/page.js)
  list(APPEND outputs ${folder}/page.js)
  foreach(icon name IN ZIP_LISTS AGE_ICON_FILES AGE_SITE_ICONS)
    add_custom_command(OUTPUT ${folder}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon} ${folder}/${name}
      DEPENDS ${icon})
    list(APPEND outputs ${folder}/${name})
  endforeach()
  set(files index.html page.js manifest.webmanifest age-calculator.js age-calculator.wasm age-calculator.worker.js
    ${AGE_SITE_ICONS})
  add_custom_command(OUTPUT ${folder}/service-worker.js
    COMMAND ${CMAKE_COMMAND} -DSITE=${folder} "-DFILES=${files}"
      -DTEMPLATE=${AGE_PAGE_SOURCE_DIR}/service-worker.js.in -P ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
    DEPENDS ${program} ${outputs} ${folder}/index.html ${folder}/manifest.webmanifest
      ${AGE_PAGE_SOURCE_DIR}/service-worker.js.in ${PROJECT_SOURCE_DIR}/cmake/web_service_worker.cmake
    COMMENT "Writing the service worker of ${folder}"
    VERBATIM)
  add_custom_target(${site_target} ${all} DEPENDS ${folder}/service-worker.js)
endfunction()

age_web_site(${AGE_SITE_DIR} age-calculator age_site ALL)

# The page's tests (tests/web/) also need the program built to fail in
# statement 3, on a page of its own beside the site, never in it:
#   cmake --build build-web --target age_probe_site
add_executable(age_error_probe_web EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/tests/web/error_probe_main_web.cpp)
target_link_libraries(age_error_probe_web PRIVATE age_program_error_probe age_platform_web age_page_entries)
age_web_program(age_error_probe_web)
set_target_properties(age_error_probe_web PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/probe-site OUTPUT_NAME age-calculator)
age_web_site(${PROJECT_BINARY_DIR}/probe-site age_error_probe_web age_probe_site)
