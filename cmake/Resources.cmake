# Carries files inside a target as a GResource, compiled at build time.
#   add_resources(<target> <c name> <description xml> SOURCEDIRS <folder>... DEPENDS <file or target>...)
# The description (glib-compile-resources' XML) names the files, found in the
# SOURCEDIRS, and the paths they take. The bundle is not registered by itself:
# code calls <c name>_register_resource() (declared in the generated
# <c name>.h, in the target's binary folder) before it looks anything up.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(add_resources target cname xml)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCEDIRS;DEPENDS")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(source ${folder}/${cname}.c)
  set(header ${folder}/${cname}.h)
  set(dirs)
  foreach(dir ${arg_SOURCEDIRS})
    list(APPEND dirs --sourcedir=${dir})
  endforeach()
  foreach(kind source header)
    add_custom_command(OUTPUT ${${kind}}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${GLIB_COMPILE_RESOURCES} ${dirs} --generate-${kind} --manual-register --c-name ${cname}
              --target=${${kind}} ${xml}
      DEPENDS ${xml} ${arg_DEPENDS} VERBATIM)
  endforeach()
  target_sources(${target} PRIVATE ${source} ${header})
  target_include_directories(${target} PRIVATE ${folder})
  # Generated code: the project's warnings are not its business.
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-w")
endfunction()
