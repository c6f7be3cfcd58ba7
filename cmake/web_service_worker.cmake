# cmake -DSITE=<folder> -DFILES=<files> -DTEMPLATE=<service-worker.js.in>
#   -P web_service_worker.cmake
# Writes SITE/service-worker.js from the template: the files to keep for
# offline use (and the site's own address), and as the version a digest of
# their contents, so that a changed site replaces the kept one.
set(digests "")
set(AGE_SITE_FILES "\"./\"")
foreach(name IN LISTS FILES)
  if(NOT EXISTS ${SITE}/${name})
    message(FATAL_ERROR "The site has no ${name}")
  endif()
  file(SHA256 ${SITE}/${name} digest)
  string(APPEND digests "${name} ${digest}\n")
  string(APPEND AGE_SITE_FILES ", \"${name}\"")
endforeach()
string(SHA256 AGE_SITE_VERSION "${digests}")
string(SUBSTRING ${AGE_SITE_VERSION} 0 16 AGE_SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
