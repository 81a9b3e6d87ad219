# Makes the installed form of a man page:
#   cmake -DPAGE=man/peltrix.1 -DOUT=build/man/peltrix.1.gz [-DGROFF=groff] -P cmake/page.cmake
# With GROFF, the page as HTML (groff -man -Thtml); otherwise the page
# compressed as distributions ship them (gzip -9n: no name, no time stamp).
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Thtml ${PAGE} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
else()
  execute_process(COMMAND gzip -9n -c ${PAGE} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "making ${OUT} from ${PAGE} failed: ${rc}")
endif()
