# sms_add_program(<name> SOURCES <file>... [LIBRARIES <library>...] [WINDOW])
#
# A program is one call: it is built into bin/<name>, installed, named in the
# package's AppStream entry and given a manual page; a command-line program's
# path also reaches the end-to-end tests as SMS_<NAME>_PATH (sms-gateway-sim:
# SMS_GATEWAY_SIM_PATH), and they are built after it. A command-line program's
# page is help2man's, from its own --help and packaging/man/<name>.h2m; the
# window's (WINDOW: it takes no options) is the template packaging/man/<name>.1.in.
# A command-line program also installs its shell completions from
# packaging/completions/: <name>.bash into bash-completion's folder, _<name>
# into the folder Debian's zsh reads vendors' completions from.
# Any of these files missing is an error here, not a page quietly left out.
function(sms_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "sms_add_program(${name} SOURCES <file>... [LIBRARIES <library>...] [WINDOW]): "
                        "no SOURCES, or unknown arguments \"${arg_UNPARSED_ARGUMENTS}\"")
  endif()
  if(arg_WINDOW)
    set(page ${PROJECT_SOURCE_DIR}/packaging/man/${name}.1.in)
    set(kind SMS_WINDOW_PROGRAMS)
  else()
    set(page ${PROJECT_SOURCE_DIR}/packaging/man/${name}.h2m)
    set(kind SMS_COMMAND_LINE_PROGRAMS)
  endif()
  set(needed ${page})
  set(completions ${PROJECT_SOURCE_DIR}/packaging/completions)
  if(NOT arg_WINDOW)
    list(APPEND needed ${completions}/${name}.bash ${completions}/_${name})
  endif()
  foreach(file ${needed})
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "sms_add_program(${name}): the program needs ${file}")
    endif()
  endforeach()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT arg_WINDOW)
    install(FILES ${completions}/${name}.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${name})
    install(FILES ${completions}/_${name} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endif()
  # packaging/ and tests/e2e/ read these lists; the order of the calls is the
  # order of the AppStream entry's binaries.
  set_property(GLOBAL APPEND PROPERTY SMS_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY ${kind} ${name})
endfunction()
