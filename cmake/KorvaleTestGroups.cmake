# korvale_test_group_missing(<group> <why>): this build leaves out the test
# group <group> (a test program or a named test, as ctest would list it)
# because <why>. Under CI that is an error: the configure fails with one line
# naming the group, so a CI run can never pass with part of its tests quietly
# gone. Elsewhere it is a warning. Every test group that is only added when
# something is found (a tool, a target, a library) calls this in its other
# branch.
#
# CI is any value of the environment variable CI that is not a false one:
# CI systems set their own names (CI=woodpecker, CI=github-actions), not only
# "true". Empty, 0, false, no, off, n, ignore, notfound and anything ending
# in -notfound (in any case) are false, as in CMake's if().
#
# The message starts with a space so that CMake keeps it on one line.
function(korvale_under_ci out)
  string(STRIP "$ENV{CI}" ci)
  string(TOUPPER "${ci}" ci)
  if(ci MATCHES "^(|0|FALSE|NO|OFF|N|IGNORE|NOTFOUND|.*-NOTFOUND)$")
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

function(korvale_test_group_missing group why)
  korvale_under_ci(under_ci)
  if(under_ci)
    message(SEND_ERROR " Test group '${group}' is left out under CI: ${why}")
  else()
    message(WARNING " Test group '${group}' is left out: ${why}")
  endif()
endfunction()
