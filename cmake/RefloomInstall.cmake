# Where an installed Refloom lives, under the install prefix (/usr for the package): one
# folder laid out as the program expects to find itself (pf::Bundle, pf::moduleEntry), so
# that it runs from there as it runs from the build tree.
#
#   lib/refloom/bin/        the programs (refloom, refloom-NAME, wordhost)
#   lib/refloom/lib/        the shared libraries and the modules loaded at first use
#   lib/refloom/Resources/  the resource folder, OZCore.bundle among it
#   lib/refloom/Penwise/    the word processor's add-in bundle, which the installer copies
#   bin/                    a link to each program
set(REFLOOM_INSTALL_DIR lib/refloom)
# Installing copies what the build made; it never builds (the package is made from a build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# A shared library or module of refloom_add_library: installed beside the others, where each
# finds the ones it needs.
function(_refloom_install_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${REFLOOM_INSTALL_DIR}/lib)
endfunction()

# A program the package ships (beside its add_executable): installed with the others, and
# linked from the prefix's bin folder. Tools of the build and the tests are not.
function(refloom_install_program target)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION ${REFLOOM_INSTALL_DIR}/bin)
  install(CODE "
    set(links \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${links}\")
    file(CREATE_LINK ../${REFLOOM_INSTALL_DIR}/bin/${name} \"\${links}/${name}\" SYMBOLIC)")
endfunction()
