# Every folder of the shared library, the platform stand-ins and the app is one
# OBJECT library: its object files always go whole into whatever links it, so
# no static class registrar can be dropped by the linker.
set_property(GLOBAL PROPERTY CALYRA_LIBRARIES "")
set_property(GLOBAL PROPERTY CALYRA_SUBSYSTEMS "")

# calyra_add_library(<target> <subsystem title> SOURCES ... [LINKS ...])
function(calyra_add_library target title)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ZeShared)
  if(ARG_LINKS)
    target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY CALYRA_LIBRARIES ${target})
  set_property(GLOBAL APPEND PROPERTY CALYRA_SUBSYSTEMS "${title}")
endfunction()

# Links every library of the project into an executable.
function(calyra_link target)
  get_property(libs GLOBAL PROPERTY CALYRA_LIBRARIES)
  target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# calyra_add_folder(<target> <subsystem title> [LINKS ...]): the library made of
# every source of the calling folder, so adding a file needs no list change.
function(calyra_add_folder target title)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  calyra_add_library(${target} "${title}" SOURCES ${sources} LINKS ${ARG_LINKS})
endfunction()
