# The open-source notices each plug-in shows in its about screen, assembled
# at build time from the notice files of the libraries it links: JUCE and the
# VST 3 SDK from the JUCE modules we build with, the system libraries that
# JUCE links on Linux from their package documentation, and RNNoise (with
# its WebAssembly packaging and wasm2c when the suppressor comes from the
# pinned wasm build) from the texts in this folder. Only texts that cannot
# be read from the build machine live here.
#
# korvale_notices_source(<out_var> FUNCTION <name> SECTIONS <key>...)
#   generates a source file defining juce::String kv::notices::<name>()
#   (declared in kit/gui/Notices.h) and puts its path into <out_var>; the
#   plain text is written beside it as <name>.txt for review.
#   Keys: rnnoise rnnoise_wasm wasm2c vst3 juce curl freetype jpeg png zlib apache.
include_guard(GLOBAL)

set(KORVALE_NOTICES_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(_doc "/usr/share/doc")

set(KORVALE_NOTICE_FILE_JUCE "${_doc}/juce-modules-source/copyright" CACHE FILEPATH "JUCE's copyright notice")
set(KORVALE_NOTICE_FILE_VST3 "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt"
    CACHE FILEPATH "The VST 3 SDK's licence, as shipped with JUCE's modules")
set(KORVALE_NOTICE_FILE_WABT "${_doc}/wabt/copyright" CACHE FILEPATH "WABT's copyright notice")
set(KORVALE_NOTICE_FILE_CURL "${_doc}/libcurl4/copyright" CACHE FILEPATH "libcurl's copyright notice")
set(KORVALE_NOTICE_FILE_FREETYPE "${_doc}/libfreetype6/copyright" CACHE FILEPATH "FreeType's copyright notice")
set(KORVALE_NOTICE_FILE_JPEG "${_doc}/libjpeg62-turbo/copyright" CACHE FILEPATH "libjpeg-turbo's copyright notice")
set(KORVALE_NOTICE_FILE_PNG "${_doc}/libpng16-16/copyright" CACHE FILEPATH "libpng's copyright notice")
set(KORVALE_NOTICE_FILE_ZLIB "${_doc}/zlib1g/copyright" CACHE FILEPATH "zlib's copyright notice")
set(KORVALE_NOTICE_FILE_APACHE "/usr/share/common-licenses/Apache-2.0" CACHE FILEPATH "The Apache License 2.0")

# Title and files of each section.
set(_korvale_notice_rnnoise "RNNoise" "${KORVALE_NOTICES_DIR}/rnnoise.txt")
set(_korvale_notice_rnnoise_wasm "RNNoise WebAssembly build" "${KORVALE_NOTICES_DIR}/rnnoise-wasm.txt")
set(_korvale_notice_wasm2c "wasm2c (WABT)" "${KORVALE_NOTICES_DIR}/wasm2c.txt" "${KORVALE_NOTICE_FILE_WABT}")
set(_korvale_notice_vst3 "VST 3 SDK" "${KORVALE_NOTICE_FILE_VST3}")
set(_korvale_notice_juce "JUCE" "${KORVALE_NOTICE_FILE_JUCE}")
set(_korvale_notice_curl "libcurl" "${KORVALE_NOTICE_FILE_CURL}")
set(_korvale_notice_freetype "FreeType" "${KORVALE_NOTICE_FILE_FREETYPE}")
set(_korvale_notice_jpeg "libjpeg-turbo" "${KORVALE_NOTICE_FILE_JPEG}")
set(_korvale_notice_png "libpng" "${KORVALE_NOTICE_FILE_PNG}")
set(_korvale_notice_zlib "zlib" "${KORVALE_NOTICE_FILE_ZLIB}")
set(_korvale_notice_apache "Apache License 2.0" "${KORVALE_NOTICE_FILE_APACHE}")

function(korvale_notices_source out_var)
  cmake_parse_arguments(ARG "" "FUNCTION" "SECTIONS" ${ARGN})
  if(NOT ARG_FUNCTION OR NOT ARG_SECTIONS)
    message(FATAL_ERROR "korvale_notices_source: FUNCTION and SECTIONS are required")
  endif()

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/notices")
  set(manifest "")
  set(inputs "${KORVALE_NOTICES_DIR}/intro.txt")
  foreach(key IN LISTS ARG_SECTIONS)
    if(NOT DEFINED _korvale_notice_${key})
      message(FATAL_ERROR "korvale_notices_source: unknown section '${key}'")
    endif()
    set(section "${_korvale_notice_${key}}")
    list(POP_FRONT section title)
    foreach(file IN LISTS section)
      if(NOT EXISTS "${file}")
        message(FATAL_ERROR "Notice for ${title} not found: ${file}\n"
                            "Install the package that ships it (scripts/bootstrap) or set its KORVALE_NOTICE_FILE_* cache entry.")
      endif()
    endforeach()
    list(APPEND inputs ${section})
    list(JOIN section "|" files)
    string(APPEND manifest "${title}|${files}\n")
  endforeach()

  set(manifest_file "${out_dir}/${ARG_FUNCTION}.sections")
  file(CONFIGURE OUTPUT "${manifest_file}" CONTENT "${manifest}" @ONLY)

  set(cpp "${out_dir}/${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${cpp}" "${out_dir}/${ARG_FUNCTION}.txt"
    COMMAND "${CMAKE_COMMAND}"
            "-DMANIFEST=${manifest_file}"
            "-DINTRO=${KORVALE_NOTICES_DIR}/intro.txt"
            "-DFUNCTION=${ARG_FUNCTION}"
            "-DOUT_CPP=${cpp}"
            "-DOUT_TXT=${out_dir}/${ARG_FUNCTION}.txt"
            -P "${KORVALE_NOTICES_DIR}/GenerateNotices.cmake"
    DEPENDS "${KORVALE_NOTICES_DIR}/GenerateNotices.cmake" "${manifest_file}" ${inputs}
    COMMENT "Notices text: ${ARG_FUNCTION}"
    VERBATIM)
  set(${out_var} "${cpp}" PARENT_SCOPE)
endfunction()
