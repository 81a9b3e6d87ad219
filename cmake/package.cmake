# What installing and packaging deliver beyond the programs and their pages
# (cmake/programs.cmake):
#   - Linux: the conversion library libpeltrix.a, its headers under
#     include/peltrix/, the CMake package (find_package(peltrix) gives
#     peltrix::peltrix), peltrix.pc, and the copyright file and changelog a
#     Debian package carries; `cpack -G DEB` packs them all;
#   - Windows: README.md and LICENSE beside the programs; `cpack -G ZIP`
#     packs them into peltrix-<version>-win64.zip.
include(CMakePackageConfigHelpers)

set(PELTRIX_MAINTAINER "The PELTRIX developers <peltrix@example.org>"
  CACHE STRING "The maintainer named by the Debian package and its changelog")
set(package_in ${PROJECT_SOURCE_DIR}/cmake/package)
set(package_out ${PROJECT_BINARY_DIR}/package)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  install(TARGETS peltrix_core EXPORT peltrix-targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES
      ${PROJECT_SOURCE_DIR}/include/peltrix/peltrix.h
      ${PROJECT_SOURCE_DIR}/include/peltrix/io.h
      ${PROJECT_SOURCE_DIR}/include/peltrix/settings.h
      ${PROJECT_SOURCE_DIR}/include/peltrix/report.h
      ${PROJECT_BINARY_DIR}/include/peltrix/version.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/peltrix)

  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/peltrix)
  install(EXPORT peltrix-targets NAMESPACE peltrix:: DESTINATION ${cmake_dir})
  configure_package_config_file(${package_in}/peltrix-config.cmake.in ${package_out}/peltrix-config.cmake
    INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${package_out}/peltrix-config-version.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${package_out}/peltrix-config.cmake ${package_out}/peltrix-config-version.cmake
    DESTINATION ${cmake_dir})

  # The .pc finds the prefix from its own place, so that an install under
  # any prefix (or a DESTDIR) works without rewriting it.
  file(RELATIVE_PATH PELTRIX_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  configure_file(${package_in}/peltrix.pc.in ${package_out}/peltrix.pc @ONLY)
  install(FILES ${package_out}/peltrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

  # The copyright file in Debian's machine-readable form, the licence as its
  # text; the changelog in Debian's format, compressed as Debian ships it.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(FIND "${license}" "Permission" at)
  string(SUBSTRING "${license}" ${at} -1 license)
  string(STRIP "${license}" license)
  string(REPLACE "\n\n" "\n.\n" license "${license}")
  string(REPLACE "\n" "\n " license "${license}")
  set(PELTRIX_LICENSE_TEXT " ${license}")
  configure_file(${package_in}/copyright.in ${package_out}/copyright @ONLY)
  configure_file(${package_in}/changelog.in ${package_out}/changelog @ONLY)
  set(changelog_gz ${package_out}/changelog.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -DPAGE=${package_out}/changelog -DOUT=${changelog_gz}
      -P ${PROJECT_SOURCE_DIR}/cmake/page.cmake
    DEPENDS ${package_out}/changelog ${PROJECT_SOURCE_DIR}/cmake/page.cmake VERBATIM)
  # Made with the library, which every program needs, so that installing
  # after building a program alone finds it.
  add_custom_target(peltrix_changelog DEPENDS ${changelog_gz})
  add_dependencies(peltrix_core peltrix_changelog)
  install(FILES ${package_out}/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME peltrix)
set(CPACK_PACKAGE_VENDOR "The PELTRIX developers")
set(CPACK_PACKAGE_CONTACT "${PELTRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI to sound-driver assembler converter")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME peltrix-${PROJECT_VERSION}-win64)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELTRIX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION "peltrix converts a Standard MIDI File (format 0 or 1) into one assembler
source file for a sequence-driven sound driver: symbol definitions, one
byte stream of driver commands per track and a song header.

peltrix-render plays such a file as the driver does and writes it back as
a MIDI file and a piano-roll picture. The conversion is also a static
library (libpeltrix.a) with its headers, a CMake package and a pkg-config
file.")
include(CPack)
