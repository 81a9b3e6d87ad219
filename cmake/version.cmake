# Writes peltrix/version.h for a build that does not run CMake's configure
# (the page's, web/build.sh), from the same template and the version that
# project() in CMakeLists.txt sets:
#   cmake -DOUT=build-web/obj/include/peltrix/version.h -P cmake/version.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt lists)
if(NOT lists MATCHES "project\\(peltrix VERSION ([0-9]+)\\.([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "no project(peltrix VERSION X.Y.Z) in CMakeLists.txt")
endif()
set(PROJECT_VERSION_MAJOR ${CMAKE_MATCH_1})
set(PROJECT_VERSION_MINOR ${CMAKE_MATCH_2})
set(PROJECT_VERSION_PATCH ${CMAKE_MATCH_3})
set(PROJECT_VERSION ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3})
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${OUT} @ONLY)
