# The family's VST3 plug-ins.
#
# korvale_add_vst3(<target> NAME <product name> CODE <plug-in code>
#                  VERSION <x.y.z> CATEGORIES <VST3 categories...>
#                  SOURCES <entry point sources...> LIBS <static libraries...>)
# makes the thin VST3 target: only the entry point and JUCE's VST3 client are
# compiled in it, the modules come precompiled from korvale_juce. On Linux
# only the module entry points leave the shared library (cmake/vst3-exports.map):
# the C++ library's template instances would otherwise be exported and could
# bind across plug-ins. `cmake --install` installs the bundle (below). JUCE's
# VST3 wrapper is compiled with the family's guards (cmake/JuceVst3Wrapper.cmake).
include(JuceVst3Wrapper)

function(korvale_add_vst3 target)
  cmake_parse_arguments(ARG "" "NAME;CODE;VERSION" "CATEGORIES;SOURCES;LIBS" ${ARGN})
  juce_add_plugin(${target}
    PRODUCT_NAME "${ARG_NAME}"
    COMPANY_NAME "Halvercoast"
    PLUGIN_MANUFACTURER_CODE Hlvc
    PLUGIN_CODE ${ARG_CODE}
    VERSION ${ARG_VERSION}
    FORMATS VST3
    VST3_CATEGORIES ${ARG_CATEGORIES}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE)
  target_sources(${target} PRIVATE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} korvale_juce korvale_warnings)

  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(exports "${PROJECT_SOURCE_DIR}/cmake/vst3-exports.map")
    target_link_options(${target}_VST3 PRIVATE "-Wl,--version-script=${exports}")
    set_property(TARGET ${target}_VST3 APPEND PROPERTY LINK_DEPENDS "${exports}")
  endif()

  korvale_install_vst3(${target})
endfunction()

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
