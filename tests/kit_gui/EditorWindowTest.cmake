# korvale_editor_window_test(target TEST name PLUGIN vst3-target BUNDLE_MACRO macro SCREEN geometry SOURCES ...)
# A test of a built bundle's editor in a real window: built with the kit's
# window test support and our host tool's VST3 hosting, it gets the bundle's
# path in the named macro and runs under xvfb-run on a screen of that
# geometry (e.g. "1280x1024x24"). The caller checks that xvfb-run, X11 with
# XTest and the targets are there.
set(KORVALE_KIT_GUI_TESTS_DIR "${CMAKE_CURRENT_LIST_DIR}")

function(korvale_editor_window_test target)
  cmake_parse_arguments(ARG "" "TEST;PLUGIN;BUNDLE_MACRO;SCREEN" "SOURCES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES}
    "${KORVALE_KIT_GUI_TESTS_DIR}/WindowTestSupport.cpp" "${KORVALE_KIT_GUI_TESTS_DIR}/EditorWindowTestSupport.cpp")
  target_include_directories(${target} PRIVATE "${KORVALE_KIT_GUI_TESTS_DIR}" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target}
    PRIVATE korvale_vst3host_lib X11::X11 X11::Xtst GTest::gtest GTest::gtest_main korvale_warnings)
  target_compile_definitions(${target} PRIVATE
    KORVALE_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ${ARG_BUNDLE_MACRO}="$<GENEX_EVAL:$<TARGET_PROPERTY:${ARG_PLUGIN},JUCE_PLUGIN_ARTEFACT_FILE>>")
  add_dependencies(${target} ${ARG_PLUGIN})
  add_test(NAME ${ARG_TEST} COMMAND "${KORVALE_XVFB_RUN}" -a -s "-screen 0 ${ARG_SCREEN}" $<TARGET_FILE:${target}>)
  set_tests_properties(${ARG_TEST} PROPERTIES LABELS unit TIMEOUT 180)
  korvale_keep_gtest_results(${ARG_TEST})
  korvale_window_test_without_display(${ARG_TEST} ${target})
endfunction()
