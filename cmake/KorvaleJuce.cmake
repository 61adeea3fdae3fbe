# JUCE for the whole family.
#
# korvale_juce_settings: the JUCE configuration every target shares.
# korvale_juce: one static library with the JUCE modules the family uses,
#   compiled once and linked by the plug-ins, the Manager, the kit and the
#   tests. (The VST3 host tool compiles its own copy with plug-in hosting on,
#   which the plug-ins must not carry.)
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(korvale_juce_settings INTERFACE)
target_compile_definitions(korvale_juce_settings INTERFACE
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  JUCE_MODAL_LOOPS_PERMITTED=0)
target_compile_features(korvale_juce_settings INTERFACE cxx_std_17)

set(KORVALE_JUCE_MODULES
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics
  juce::juce_audio_basics juce::juce_audio_formats juce::juce_audio_processors
  juce::juce_dsp juce::juce_cryptography)

# korvale_add_juce_library(name [HOSTING]): a static library holding the
# family's JUCE modules whose headers and settings pass on to its users.
function(korvale_add_juce_library name)
  cmake_parse_arguments(ARG "HOSTING" "" "" ${ARGN})
  add_library(${name} STATIC)
  target_link_libraries(${name}
    PRIVATE ${KORVALE_JUCE_MODULES} juce::juce_recommended_config_flags
    PUBLIC korvale_juce_settings)
  if(NOT WIN32)
    # juce_core's web streams call libcurl directly (JUCE_USE_CURL=1).
    find_package(CURL REQUIRED)
    target_link_libraries(${name} PUBLIC CURL::libcurl)
  endif()
  if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    # Debian's JUCE reads and writes PNG and JPEG through the system libraries.
    target_link_libraries(${name} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
  endif()
  if(WIN32)
    # The same on Windows: libraries from scripts/cross-deps-windows.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KORVALE_WINDOWS_IMAGE_LIBS REQUIRED IMPORTED_TARGET GLOBAL libpng libjpeg zlib)
    target_link_libraries(${name} PRIVATE PkgConfig::KORVALE_WINDOWS_IMAGE_LIBS)
  endif()
  if(ARG_HOSTING)
    target_compile_definitions(${name} PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LADSPA=0)
  else()
    target_compile_definitions(${name} PUBLIC JUCE_PLUGINHOST_VST3=0)
  endif()
  # The modules' headers and definitions, without their sources.
  target_include_directories(${name} INTERFACE
    $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} INTERFACE
    $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  # JUCE's own sources, not ours: keep their build quiet.
  target_compile_options(${name} PRIVATE -w)
endfunction()

korvale_add_juce_library(korvale_juce)
