# Carries a GTK theme inside a target: its style sheet compiled into a GResource
# at the path where GTK looks for a theme of that name among the process's
# resources (see platform/gui/toolkit.h), as the byte array resources::<symbol>.
#   embed_toolkit_theme(<target> <style sheet> <theme name> <symbol>)
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(embed_toolkit_theme target css name symbol)
  get_filename_component(folder ${css} DIRECTORY)
  get_filename_component(file ${css} NAME)
  set(xml ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.gresource.xml)
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.gresource)
  # The same sheet when the desktop prefers dark themes: GTK asks for the variant.
  file(CONFIGURE OUTPUT ${xml} CONTENT [[<?xml version="1.0" encoding="UTF-8"?>
<gresources>
  <gresource prefix="/org/gtk/libgtk/theme/${name}">
    <file alias="gtk.css">${file}</file>
    <file alias="gtk-dark.css">${file}</file>
  </gresource>
</gresources>
]])
  add_custom_command(OUTPUT ${resource}
    COMMAND ${GLIB_COMPILE_RESOURCES} --sourcedir=${folder} --target=${resource} ${xml}
    DEPENDS ${xml} ${css} VERBATIM)
  embed_file(${target} ${resource} ${symbol})
endfunction()
