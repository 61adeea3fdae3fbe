# cmake -DPROGRAM=<window test program> -P RunWithoutDisplay.cmake
# Runs a window test program (one that links WindowTestSupport.cpp) with no
# X display and checks that it stops before its first test: the message
# that says to use xvfb-run, exit status 1 (not a crash), no test started.
if(NOT PROGRAM OR NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "no window test program at '${PROGRAM}'")
endif()
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{GTEST_OUTPUT})
execute_process(COMMAND "${PROGRAM}" --gtest_color=no
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
set(printed "${output}${errors}")
set(problems "")
# A signal shows as its name ("Segmentation fault"), not a number.
if(NOT status STREQUAL "1")
  string(APPEND problems "ended with '${status}', not exit status 1\n")
endif()
string(REGEX MATCH "no X display[^\n]*: run under xvfb-run" said "${printed}")
if(NOT said)
  string(APPEND problems "did not say \"no X display ...: run under xvfb-run\"\n")
endif()
if(printed MATCHES "\\[ RUN      \\]")
  string(APPEND problems "started a test without a display\n")
endif()
if(problems)
  message(FATAL_ERROR "${PROGRAM} without a display:\n${problems}--- what it printed:\n${printed}")
endif()
message(STATUS "${PROGRAM} without a display: exit 1, \"${said}\"")
