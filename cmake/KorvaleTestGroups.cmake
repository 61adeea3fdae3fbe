# korvale_test_group_missing(<group> <why>): this build leaves out the test
# group <group> (a test program or a named test, as ctest would list it)
# because <why>. Under CI (CI=true or another true value in the environment)
# that is an error: the configure fails with one line naming the group, so a
# CI run can never pass with part of its tests quietly gone. Elsewhere it is
# a warning. Every test group that is only added when something is found
# (a tool, a target, a library) calls this in its other branch.
#
# The message starts with a space so that CMake keeps it on one line.
function(korvale_test_group_missing group why)
  if("$ENV{CI}")
    message(SEND_ERROR " Test group '${group}' is left out under CI: ${why}")
  else()
    message(WARNING " Test group '${group}' is left out: ${why}")
  endif()
endfunction()
