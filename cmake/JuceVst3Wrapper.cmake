# JUCE's VST3 wrapper, guarded: every VST3 target compiles a build-tree copy of
# Debian's juce_VST3_Wrapper.cpp with cmake/patches/juce_VST3_Wrapper.patch
# applied (the patch says what each hunk guards against) instead of the
# original. The patch is made for one file: when Debian's copy changes, the
# configure step stops until the patch is checked against the new file and the
# new SHA-256 pinned here. Included after find_package(JUCE), for the Linux and
# the Windows build alike.
set(KORVALE_VST3_WRAPPER_SHA256 394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9)

set(korvale_wrapper_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")
set(korvale_wrapper_original "${korvale_wrapper_dir}/juce_VST3_Wrapper.cpp")
set(korvale_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper.patch")
set(korvale_wrapper_out "${CMAKE_BINARY_DIR}/juce_vst3_wrapper")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${korvale_wrapper_original}" "${korvale_wrapper_patch}")

file(SHA256 "${korvale_wrapper_original}" korvale_wrapper_sha256)
if(NOT korvale_wrapper_sha256 STREQUAL KORVALE_VST3_WRAPPER_SHA256)
  # (The leading space keeps CMake from wrapping the message: one line.)
  message(FATAL_ERROR " JUCE's VST3 wrapper ${korvale_wrapper_original} is not the pinned file (SHA-256 ${korvale_wrapper_sha256}, pinned ${KORVALE_VST3_WRAPPER_SHA256}): check each hunk of cmake/patches/juce_VST3_Wrapper.patch against it, then pin its SHA-256 in cmake/JuceVst3Wrapper.cmake")
endif()

# JUCE ships the file with CRLF line ends; the patch is written with LF.
find_program(KORVALE_PATCH patch REQUIRED)
file(READ "${korvale_wrapper_original}" korvale_wrapper_text)
string(REPLACE "\r\n" "\n" korvale_wrapper_text "${korvale_wrapper_text}")
file(WRITE "${korvale_wrapper_out}/original/juce_VST3_Wrapper.cpp" "${korvale_wrapper_text}")
execute_process(
  COMMAND "${KORVALE_PATCH}" --batch --silent --forward --fuzz=0 --reject-file=-
          --output "${korvale_wrapper_out}/patched.tmp"
          "${korvale_wrapper_out}/original/juce_VST3_Wrapper.cpp" "${korvale_wrapper_patch}"
  RESULT_VARIABLE korvale_patch_result
  OUTPUT_VARIABLE korvale_patch_output
  ERROR_VARIABLE korvale_patch_output)
if(NOT korvale_patch_result EQUAL 0)
  message(FATAL_ERROR " cmake/patches/juce_VST3_Wrapper.patch does not apply to ${korvale_wrapper_original}: ${korvale_patch_output}")
endif()
# Rewritten only when it changes, so that a new configure rebuilds nothing.
file(MAKE_DIRECTORY "${korvale_wrapper_out}/VST3")
file(COPY_FILE "${korvale_wrapper_out}/patched.tmp" "${korvale_wrapper_out}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
file(REMOVE "${korvale_wrapper_out}/patched.tmp")

# The plug-in wrapper target of JUCE's module names the original by way of
# juce_audio_plugin_client_VST3.cpp; it names the patched copy instead. The
# copy's own includes ("../utility/...") resolve against the module folder, and
# its "kit/dsp/StateTakenQuery.h" against the source tree.
get_target_property(korvale_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER korvale_vst3_sources EXCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
get_target_property(korvale_vst3_sources_before juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
if(korvale_vst3_sources STREQUAL korvale_vst3_sources_before)
  message(FATAL_ERROR " JUCE's juce_audio_plugin_client_VST3 target no longer names juce_audio_plugin_client_VST3.cpp: the patched VST3 wrapper would not be used")
endif()
list(APPEND korvale_vst3_sources "${korvale_wrapper_out}/VST3/juce_VST3_Wrapper.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${korvale_vst3_sources}")
target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${korvale_wrapper_dir}" "${PROJECT_SOURCE_DIR}")
