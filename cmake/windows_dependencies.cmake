# The Windows build's libraries: freeglut, GLEW and GoogleTest from Debian's
# source packages of the versions the Linux build uses, fetched and
# cross-built by tools/windows_dependencies.sh into the build tree (only
# the first time: it keeps what it built), and found there.
set(AGE_WINDOWS_DEPENDENCIES ${PROJECT_BINARY_DIR}/dependencies)
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/tools/windows_dependencies.sh ${AGE_WINDOWS_DEPENDENCIES}
  RESULT_VARIABLE dependencies_result)
if(NOT dependencies_result EQUAL 0)
  message(FATAL_ERROR "The Windows build's libraries could not be made (tools/windows_dependencies.sh)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${AGE_WINDOWS_DEPENDENCIES}/prefix)
set(AGE_WINDOWS_LICENCES ${AGE_WINDOWS_DEPENDENCIES}/licences)

find_package(OpenGL REQUIRED COMPONENTS OpenGL)
find_package(FreeGLUT CONFIG REQUIRED)
set(GLEW_USE_STATIC_LIBS ON)
find_package(glew CONFIG REQUIRED)

# Under the names the Linux build's find modules give them.
add_library(GLUT::GLUT INTERFACE IMPORTED)
target_link_libraries(GLUT::GLUT INTERFACE FreeGLUT::freeglut_static)
