# What the build delivers, set up once every target of the project is known
# (deferred to the end of the top-level CMakeLists.txt), so that a program
# added anywhere later, such as peltrix-render, is picked up by name:
#   - install rules: bin/<program> and share/man/man1/<program>.1;
#   - programs.txt in the build folder: "<program> <path>" per line, read by
#     tests/windows.sh to find each program of a build;
#   - the install test, when the test suite is built.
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
  foreach(name IN LISTS programs)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/man/${name}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    string(APPEND list_text "${name} $<TARGET_FILE:${name}>\n")
    list(APPEND test_args ${name} $<TARGET_FILE:${name}>)
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${list_text}")

  if(PELTRIX_TESTS AND BUILD_TESTING AND TARGET peltrix_songs)
    add_test(NAME install
      COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check_install.sh
        ${PROJECT_BINARY_DIR} $<TARGET_FILE:peltrix_songs> ${test_args})
  endif()
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL peltrix_programs)
