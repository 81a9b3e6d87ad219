# Makes a user page of docs/user/ into the HTML the Windows zip carries:
#   cmake -DPAGE=docs/user/converting.md -DOUT=build/docs/peltrix-guide-converting.html -DCMARK=cmark-gfm -P cmake/guide.cmake
# cmark-gfm (GitHub's CommonMark with its table extension) reads the pages
# as they are written; a link to another user page names that page's HTML
# beside it, a link to the README the README beside it.
execute_process(COMMAND ${CMARK} -e table --to html ${PAGE} OUTPUT_VARIABLE body RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "making ${OUT} from ${PAGE} failed: ${rc}")
endif()
string(REGEX REPLACE "href=\"([a-z-]+)\\.md" "href=\"peltrix-guide-\\1.html" body "${body}")
string(REPLACE "href=\"../../README.md" "href=\"README.md" body "${body}")
get_filename_component(name ${PAGE} NAME_WE)
file(WRITE ${OUT} "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>PELTRIX: ${name}</title>\n</head>\n<body>\n${body}</body>\n</html>\n")
