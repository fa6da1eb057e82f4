# Installs the build into a fresh prefix and checks that the program, its
# desktop entry and its icon are where the desktop looks for them.
# -DBUILD=<build folder> -DPREFIX=<empty folder to install into>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file bin/calyra share/applications/calyra.desktop share/icons/hicolor/256x256/apps/calyra.png)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/calyra.desktop entry)
if(NOT entry MATCHES "\nIcon=calyra\n")
  message(FATAL_ERROR "the desktop entry names no icon")
endif()
file(REMOVE_RECURSE ${PREFIX})
