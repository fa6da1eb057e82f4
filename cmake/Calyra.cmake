# The libraries of the shared library, the platform stand-ins and the app are
# OBJECT libraries: their object files always go whole into a program, so no
# static class registrar can be dropped by the linker. Each declares what it
# links; tools/layers.py checks every include against that and works out what
# each program links (see calyra_resolve_programs).
set_property(GLOBAL PROPERTY CALYRA_LIBRARIES "")
set_property(GLOBAL PROPERTY CALYRA_SUBSYSTEMS "")
set_property(GLOBAL PROPERTY CALYRA_PROGRAMS "")

# calyra_add_folder(<target> <subsystem title> [FILES <glob> ...] [LINKS ...]
#                   [RUNTIME ...] [IMPLEMENTS <header> ...] [REGISTERS <header> ...])
# The library made of the calling folder's sources and headers: those matching
# FILES, or, without FILES, every one that no earlier library of the folder
# took, so adding a file needs no list change.
#   LINKS       libraries whose headers it includes (and external ones).
#   RUNTIME     libraries a program needs beside it that it must not include:
#               those defining functions it declares, or implementations it
#               creates by name for its own work.
#   IMPLEMENTS  headers of other libraries whose classes it implements and
#               registers: a program that includes one links this library.
#   REGISTERS   headers of other libraries whose classes it implements and
#               registers for programs that create them by name through its
#               own headers: including one alone does not link this library
#               (a contract its users are handed an implementation of).
function(calyra_add_folder target title)
  cmake_parse_arguments(ARG "" "" "FILES;LINKS;RUNTIME;IMPLEMENTS;REGISTERS" ${ARGN})
  get_directory_property(taken CALYRA_TAKEN_FILES)
  if(ARG_FILES)
    set(files "")
    foreach(pattern IN LISTS ARG_FILES)
      file(GLOB matched CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
      list(APPEND files ${matched})
    endforeach()
  else()
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(taken)
      list(REMOVE_ITEM files ${taken})
    endif()
  endif()
  list(REMOVE_DUPLICATES files)
  set_property(DIRECTORY APPEND PROPERTY CALYRA_TAKEN_FILES ${files})

  add_library(${target} OBJECT ${files})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ZeShared)
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  set_target_properties(${target} PROPERTIES CALYRA_FILE "${files}" CALYRA_LINK "${ARG_LINKS}"
                                             CALYRA_RUNTIME "${ARG_RUNTIME}" CALYRA_IMPLEMENTS "${ARG_IMPLEMENTS}"
                                             CALYRA_REGISTERS "${ARG_REGISTERS}")
  set_property(GLOBAL APPEND PROPERTY CALYRA_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY CALYRA_SUBSYSTEMS "${title}")
endfunction()

# A program whose libraries are worked out from what its sources include.
function(calyra_link target)
  set_property(GLOBAL APPEND PROPERTY CALYRA_PROGRAMS ${target})
endfunction()

# A program that carries every library (the application itself).
function(calyra_link_all target)
  get_property(libs GLOBAL PROPERTY CALYRA_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libs})
  set_property(GLOBAL APPEND PROPERTY CALYRA_WHOLE_PROGRAMS ${target})
endfunction()

# Called once, after every library and program is declared: writes the
# manifest of libraries and programs, checks the layering (a failure stops the
# configuration, so the build fails) and links each program with exactly the
# libraries it needs.
function(calyra_resolve_programs)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  get_property(libs GLOBAL PROPERTY CALYRA_LIBRARIES)
  get_property(programs GLOBAL PROPERTY CALYRA_PROGRAMS)
  get_property(wholePrograms GLOBAL PROPERTY CALYRA_WHOLE_PROGRAMS)
  set(manifest "root ${PROJECT_SOURCE_DIR}\n")
  foreach(lib IN LISTS libs)
    string(APPEND manifest "library ${lib}\n")
    foreach(kind file link runtime implements registers)
      string(TOUPPER ${kind} property)
      get_target_property(values ${lib} CALYRA_${property})
      foreach(value IN LISTS values)
        # Of what a library links, only the project's own libraries are layers.
        if(NOT kind STREQUAL "link" OR value IN_LIST libs)
          string(APPEND manifest "  ${kind} ${value}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  foreach(program IN LISTS programs wholePrograms)
    string(APPEND manifest "program ${program}\n")
    if(program IN_LIST wholePrograms)
      string(APPEND manifest "  whole yes\n")
    endif()
    get_target_property(sources ${program} SOURCES)
    get_target_property(dir ${program} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      string(APPEND manifest "  file ${path}\n")
    endforeach()
  endforeach()
  set(manifestFile ${CMAKE_BINARY_DIR}/calyra-layers.txt)
  set(linksFile ${CMAKE_BINARY_DIR}/calyra-program-links.txt)
  file(WRITE ${manifestFile} "${manifest}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/layers.py ${manifestFile} ${linksFile}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The layering check failed (tools/layers.py): see above.")
  endif()
  file(STRINGS ${linksFile} lines)
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" words "${line}")
    list(POP_FRONT words program)
    target_link_libraries(${program} PRIVATE ${words})
  endforeach()
endfunction()
