# The layers under core/ and core/ itself are plain C++ that the command-line
# programs build on: sms_check_qt_free(<folder>...) fails the configure step
# when a file there includes a Qt header or a library built there links Qt.
# Configuring checks every file; a fresh configure (as CI's) sees all edits,
# an existing build directory sees new files and changed CMakeLists.txt.
function(sms_check_qt_free)
  set(problems)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    foreach(source ${sources})
      # <QString>, <QtCore/qglobal.h>, <qglobal.h>: the ways in to Qt.
      file(STRINGS ${PROJECT_SOURCE_DIR}/${source} includes
           REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Z][A-Za-z]*|Qt[A-Za-z]*/.*|q[a-z0-9_]*\\.h)[>\"]")
      foreach(line ${includes})
        string(STRIP "${line}" line)
        list(APPEND problems "  ${source}: ${line}")
      endforeach()
    endforeach()

    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      set(seen)
      set(pending ${target})
      while(pending)
        list(POP_FRONT pending library)
        if(library IN_LIST seen OR NOT TARGET ${library})
          continue()
        endif()
        list(APPEND seen ${library})
        if(library MATCHES "^Qt[0-9]*::")
          list(APPEND problems "  ${dir}/: library ${target} links ${library}")
          continue()
        endif()
        get_target_property(imported ${library} IMPORTED)
        get_target_property(type ${library} TYPE)
        set(links)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
          get_target_property(links ${library} LINK_LIBRARIES)
        endif()
        get_target_property(interface_links ${library} INTERFACE_LINK_LIBRARIES)
        foreach(link ${links} ${interface_links})
          # $<LINK_ONLY:x> and other generator expressions: the name inside.
          string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
          if(link AND NOT link MATCHES "-NOTFOUND$")
            list(APPEND pending ${link})
          endif()
        endforeach()
      endwhile()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "Qt in a folder that must not use it (${ARGN}): the command-line "
                        "programs build on these without Qt, and app/ or settings/ is where Qt goes.\n"
                        "${problems}")
  endif()
endfunction()
