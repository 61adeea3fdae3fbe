# korvale_install_vst3(<juce plug-in target>): `cmake --install` copies the
# VST3 bundle where Linux hosts look for it: ~/.vst3 when the install prefix
# lies in the user's home, else <prefix>/lib/vst3 (system-wide, e.g.
# /usr/lib/vst3 or /usr/local/lib/vst3). KORVALE_VST3_INSTALL_DIR overrides.
# The install component is the target's name (cmake --install --component).
set(KORVALE_VST3_INSTALL_DIR "" CACHE PATH "Where to install VST3 bundles (empty: automatic)")

function(korvale_install_vst3 target)
  install(CODE "set(korvale_vst3_bundle \"$<GENEX_EVAL:$<TARGET_PROPERTY:${target}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\")"
          COMPONENT ${target})
  install(CODE "set(korvale_vst3_dir \"${KORVALE_VST3_INSTALL_DIR}\")" COMPONENT ${target})
  install(CODE [[
    if(korvale_vst3_dir STREQUAL "")
      # A prefix in the user's home (e.g. ~/.local) is a user install.
      string(REGEX REPLACE "/+$" "" korvale_home "$ENV{HOME}")
      set(korvale_prefix "${CMAKE_INSTALL_PREFIX}/")
      string(LENGTH "${korvale_home}/" korvale_home_length)
      string(LENGTH "${korvale_prefix}" korvale_prefix_length)
      set(korvale_prefix_head "")
      if(korvale_prefix_length GREATER_EQUAL korvale_home_length)
        string(SUBSTRING "${korvale_prefix}" 0 ${korvale_home_length} korvale_prefix_head)
      endif()
      if(NOT korvale_home STREQUAL "" AND korvale_prefix_head STREQUAL "${korvale_home}/")
        set(korvale_vst3_dir "${korvale_home}/.vst3")
      else()
        set(korvale_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
      endif()
    endif()
    file(INSTALL DESTINATION "${korvale_vst3_dir}" TYPE DIRECTORY FILES "${korvale_vst3_bundle}" USE_SOURCE_PERMISSIONS)
  ]] COMPONENT ${target})
endfunction()
