# What the build delivers, set up once every target of the project is known
# (deferred to the end of the top-level CMakeLists.txt), so that a program
# added anywhere later, such as peltrix-render, is picked up by name:
#   - install rules: bin/<program> (linked dynamically where the build made
#     <program>_dynamic beside a static one) and share/man/man1/<program>.1.gz
#     (gzip -9n, as a distribution ships them); in a Windows build <program>.exe and the
#     manual page as <program>-manual.html (groff -Thtml) at the top of the zip,
#     with the user pages of docs/user/ as peltrix-guide-<page>.html (cmark-gfm);
#   - the converter in the browser (web/build.sh's page, named by PELTRIX_PAGE
#     when the build is configured) as peltrix-in-the-browser.html: at the top
#     of the zip, in share/peltrix/ otherwise;
#   - programs.txt in the build folder: "<program> <path>" per line, read by
#     tests/ci/windows.sh to find each program of a build;
#   - the install tests, when the test suite is built.
include(GNUInstallDirs)

function(peltrix_programs)
  set(programs "")
  foreach(name IN ITEMS peltrix peltrix-render)
    if(TARGET ${name})
      list(APPEND programs ${name})
    endif()
  endforeach()

  set(list_text "")
  set(test_args "")
  if(WIN32)
    find_program(PELTRIX_GROFF groff REQUIRED)
  endif()
  foreach(name IN LISTS programs)
    # The page is made with the program, so that installing after building
    # the program alone finds it.
    set(page ${PROJECT_SOURCE_DIR}/man/${name}.1)
    if(WIN32)
      set(made ${PROJECT_BINARY_DIR}/man/${name}-manual.html)
      set(html -DGROFF=${PELTRIX_GROFF})
      install(TARGETS ${name} RUNTIME DESTINATION .)
      install(FILES ${made} DESTINATION .)
    else()
      set(made ${PROJECT_BINARY_DIR}/man/${name}.1.gz)
      set(html "")
      if(TARGET ${name}_dynamic)
        install(TARGETS ${name}_dynamic RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      else()
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
      endif()
      install(FILES ${made} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
    add_custom_command(OUTPUT ${made}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DOUT=${made} ${html} -P ${PROJECT_SOURCE_DIR}/cmake/page.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/page.cmake VERBATIM)
    add_custom_target(${name}_page DEPENDS ${made})
    add_dependencies(${name} ${name}_page)
    string(APPEND list_text "${name} $<TARGET_FILE:${name}>\n")
    list(APPEND test_args ${name} $<TARGET_FILE:${name}>)
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${list_text}")

  if(WIN32 AND TARGET peltrix)
    find_program(PELTRIX_CMARK cmark-gfm REQUIRED)
    file(GLOB guides CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/user/*.md)
    set(made_guides "")
    foreach(guide IN LISTS guides)
      get_filename_component(stem ${guide} NAME_WE)
      set(made ${PROJECT_BINARY_DIR}/docs/peltrix-guide-${stem}.html)
      add_custom_command(OUTPUT ${made}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
        COMMAND ${CMAKE_COMMAND} -DPAGE=${guide} -DOUT=${made} -DCMARK=${PELTRIX_CMARK}
          -P ${PROJECT_SOURCE_DIR}/cmake/guide.cmake
        DEPENDS ${guide} ${PROJECT_SOURCE_DIR}/cmake/guide.cmake VERBATIM)
      list(APPEND made_guides ${made})
      install(FILES ${made} DESTINATION .)
    endforeach()
    add_custom_target(peltrix_guides DEPENDS ${made_guides})
    add_dependencies(peltrix peltrix_guides)
  endif()

  if(PELTRIX_PAGE)
    if(NOT EXISTS ${PELTRIX_PAGE})
      message(FATAL_ERROR "PELTRIX_PAGE names ${PELTRIX_PAGE}, which is not there: build it with web/build.sh")
    endif()
    if(WIN32)
      install(FILES ${PELTRIX_PAGE} DESTINATION . RENAME peltrix-in-the-browser.html)
    else()
      install(FILES ${PELTRIX_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/peltrix RENAME peltrix-in-the-browser.html)
    endif()
  endif()

  if(PELTRIX_TESTS AND BUILD_TESTING AND TARGET peltrix_songs)
    add_test(NAME install
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh
        ${PROJECT_BINARY_DIR} $<TARGET_FILE:peltrix_songs> ${test_args})
    # Other projects build the installed library with their own flags, which
    # the sanitizers' runtime is not part of.
    if(NOT PELTRIX_SANITIZE AND NOT WIN32)
      add_test(NAME install_library
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_library.sh
          ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:peltrix>)
    endif()
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL peltrix_programs)
