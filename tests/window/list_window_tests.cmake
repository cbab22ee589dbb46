# Writes one add_test per "Class function" line that the test program lists.
execute_process(COMMAND ${TEST_PROGRAM} --list
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_PROGRAM} --list failed: ${result}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z0-9_]+) ([A-Za-z0-9_]+)$")
    string(APPEND content
      "add_test([=[window.${CMAKE_MATCH_1}.${CMAKE_MATCH_2}]=] [==[${TEST_PROGRAM}]==] "
      "${CMAKE_MATCH_1} ${CMAKE_MATCH_2})\n"
      "set_tests_properties([=[window.${CMAKE_MATCH_1}.${CMAKE_MATCH_2}]=] PROPERTIES "
      "TIMEOUT 60)\n")
  endif()
endforeach()
file(WRITE ${OUTPUT_FILE} "${content}")
