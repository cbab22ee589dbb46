# Mends the page help2man made from a program's --help: the help ends with its
# exit statuses and a pointer to the manual page, which help2man would put
# under OPTIONS; the page has its own EXIT STATUS section (from the .h2m
# file), so that part goes.
#   cmake -DPAGE=<program>.1 -P page_from_help.cmake
file(READ ${PAGE} page)
string(FIND "${page}" ".SS \"Exit status:\"\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${PAGE}: the help's \"Exit status:\" part was not found")
endif()
string(SUBSTRING "${page}" ${start} -1 rest)
string(FIND "${rest}" "\n.SH " end)
if(end LESS 0)
  string(SUBSTRING "${page}" 0 ${start} page)
else()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" ${end} -1 rest)
  string(SUBSTRING "${page}" 0 ${start} page)
  string(APPEND page "${rest}")
endif()
file(WRITE ${PAGE} "${page}")
