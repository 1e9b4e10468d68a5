# Stages the kernel, its library and its modules into the installation tree
# where the front end's settings look by default: <stage>/linux/bin/kalix,
# <stage>/share/lib and <stage>/linux/modules. The front end depends on it,
# so a first run with no settings finds a working kernel, from the build tree
# or from an installed copy of the stage.
set(_stage_files)

# copies SOURCE to DEST (both absolute), rebuilt when SOURCE or the targets
# named after DEPENDS change; DEST is written only when it differs.
function(kalix_stage_file source dest)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_filename_component(_dir ${dest} DIRECTORY)
  add_custom_command(OUTPUT ${dest}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${dest}
    DEPENDS ${ARG_DEPENDS}
    VERBATIM)
  set(_stage_files ${_stage_files} ${dest} PARENT_SCOPE)
endfunction()

# The kernel with the modules it loads from beside itself.
kalix_stage_file($<TARGET_FILE:kalix> ${KALIX_STAGE_DIR}/linux/bin/kalix DEPENDS kalix)
foreach(_t kalix-locale kalix-crypto)
  kalix_stage_file($<TARGET_FILE:${_t}> ${KALIX_STAGE_DIR}/linux/bin/${_t}.so DEPENDS ${_t})
endforeach()

file(GLOB_RECURSE _lib_files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/lib
  ${PROJECT_SOURCE_DIR}/lib/*)
foreach(_f ${_lib_files})
  kalix_stage_file(${PROJECT_SOURCE_DIR}/lib/${_f} ${KALIX_STAGE_DIR}/share/lib/${_f}
    DEPENDS ${PROJECT_SOURCE_DIR}/lib/${_f})
endforeach()

if(TARGET numlink)
  set(_mod ${KALIX_STAGE_DIR}/linux/modules)
  kalix_stage_file($<TARGET_FILE:numlink> ${_mod}/numlink.mdm DEPENDS numlink)
  foreach(_f numlink.mdg share/start_scilab share/scilab_commands)
    kalix_stage_file(${PROJECT_SOURCE_DIR}/modules/numlink/${_f} ${_mod}/${_f}
      DEPENDS ${PROJECT_SOURCE_DIR}/modules/numlink/${_f})
  endforeach()
  # The gateway Scilab loads: the module's Scilab script takes it from
  # lib/ in the module's own folder.
  if(TARGET udxgate)
    kalix_stage_file($<TARGET_FILE:udxgate> ${_mod}/lib/udxgate.so DEPENDS udxgate)
  endif()
endif()

add_custom_target(kalix-stage DEPENDS ${_stage_files})
if(TARGET kalix-pro-ui)
  add_dependencies(kalix-pro-ui kalix-stage)
endif()

# An installation is a copy of the stage, laid out the same way.
install(DIRECTORY ${KALIX_STAGE_DIR}/ DESTINATION . USE_SOURCE_PERMISSIONS)
