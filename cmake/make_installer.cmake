# Runs makensis on the installer script for the staged distribution: the
# size that Apps & features shows is measured here, from the stage.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${STAGE}/*")
set(bytes 0)
foreach(file IN LISTS staged)
  file(SIZE "${file}" size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR size_kb "(${bytes} + 1023) / 1024")
execute_process(
  COMMAND "${MAKENSIS}" -V2 -NOCD "-DSTAGE=${STAGE}" "-DOUTFILE=${OUTFILE}" "-DVERSION=${VERSION}"
    "-DPUBLISHER=${PUBLISHER}" "-DICON=${ICON}" "-DSIZE_KB=${size_kb}" "${SCRIPT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed on ${SCRIPT}")
endif()
