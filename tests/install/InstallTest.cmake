# cmake -DBUILD_DIR=... -DWORK_DIR=... -P InstallTest.cmake
# `cmake --install` puts each plug-in's bundle in ~/.vst3 for a prefix inside
# the home folder and in <prefix>/lib/vst3 otherwise. Runs in a scratch folder
# with its own HOME: nothing touches the real home or system folders.
file(REMOVE_RECURSE "${WORK_DIR}")
set(home "${WORK_DIR}/home")

foreach(plugin "KorvaleTavro;Korvale Tavro" "KorvaleExpander;Korvale Expander")
  list(GET plugin 0 component)
  list(GET plugin 1 product)
  set(so "${product}.vst3/Contents/x86_64-linux/${product}.so")
  foreach(case "user;${home}/.local;${home}/.vst3" "system;${WORK_DIR}/usr;${WORK_DIR}/usr/lib/vst3"
                "lookalike;${home}x;${home}x/lib/vst3")
    list(GET case 0 name)
    list(GET case 1 prefix)
    list(GET case 2 expected)
    set(ENV{HOME} "${home}")
    execute_process(
      COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component ${component} --prefix "${prefix}"
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${component}, ${name}: install failed:\n${output}")
    endif()
    if(NOT EXISTS "${expected}/${so}")
      message(FATAL_ERROR "${component}, ${name}: no ${expected}/${so}\n${output}")
    endif()
    file(REMOVE_RECURSE "${expected}")
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
