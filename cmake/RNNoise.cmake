# RNNoise for the noise suppressor: a native librnnoise when pkg-config finds
# one, else the pinned WebAssembly build turned into C (cmake/rnnoise_wasm.py)
# behind the same C API. Either way the target is korvale::rnnoise.
find_package(PkgConfig)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(RNNOISE IMPORTED_TARGET rnnoise)
endif()

if(RNNOISE_FOUND)
  add_library(korvale_rnnoise INTERFACE)
  target_link_libraries(korvale_rnnoise INTERFACE PkgConfig::RNNOISE)
  message(STATUS "RNNoise: native ${RNNOISE_VERSION}")
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  find_program(KORVALE_WASM2C wasm2c REQUIRED)
  find_program(KORVALE_NPM npm REQUIRED)
  set(rnnoise_src "${CMAKE_CURRENT_SOURCE_DIR}/plugins/noise_suppression/rnnoise")
  set(rnnoise_gen "${CMAKE_BINARY_DIR}/rnnoise")
  add_custom_command(
    OUTPUT "${rnnoise_gen}/rnnoise_wasm_module.c" "${rnnoise_gen}/rnnoise_wasm_module.h"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/cmake/rnnoise_wasm.py"
            --cache "${CMAKE_BINARY_DIR}/_downloads" --out "${rnnoise_gen}"
            --wasm2c "${KORVALE_WASM2C}" --npm "${KORVALE_NPM}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/rnnoise_wasm.py"
    COMMENT "RNNoise: pinned wasm build to C"
    VERBATIM)

  add_library(korvale_rnnoise STATIC
    "${rnnoise_gen}/rnnoise_wasm_module.c"
    "${rnnoise_src}/rnnoise_wasm.c"
    "${rnnoise_src}/wasm_runtime.c")
  target_include_directories(korvale_rnnoise
    PUBLIC "${rnnoise_src}"
    PRIVATE "${rnnoise_gen}")
  target_compile_definitions(korvale_rnnoise PRIVATE
    WASM_RT_MEMCHECK_SIGNAL_HANDLER=0
    WASM_RT_USE_STACK_DEPTH_COUNT=0
    NDEBUG)
  set_target_properties(korvale_rnnoise PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
  # Bit-exact with the wasm: no contraction into fused multiply-adds, strict
  # IEEE semantics (never fast-math).
  target_compile_options(korvale_rnnoise PRIVATE -O2 -ffp-contract=off)
  set_source_files_properties("${rnnoise_gen}/rnnoise_wasm_module.c"
    PROPERTIES COMPILE_OPTIONS "-w")
  set_source_files_properties("${rnnoise_src}/rnnoise_wasm.c" "${rnnoise_src}/wasm_runtime.c"
    PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror=implicit-fallthrough")
  if(MINGW)
    # wasm2c's C wants <alloca.h>, which MinGW lacks, and the runtime header
    # that Debian's wabt puts in the host's /usr/include, which the cross
    # compiler does not search: a copy of that one header only.
    find_file(KORVALE_WASM_RT_H wasm-rt.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    file(COPY "${KORVALE_WASM_RT_H}" DESTINATION "${CMAKE_BINARY_DIR}/wasm-rt-include")
    target_include_directories(korvale_rnnoise PRIVATE
      "${CMAKE_CURRENT_SOURCE_DIR}/cmake/toolchains/mingw-include"
      "${CMAKE_BINARY_DIR}/wasm-rt-include")
  endif()
  find_package(Threads REQUIRED)
  target_link_libraries(korvale_rnnoise PRIVATE Threads::Threads m)
  message(STATUS "RNNoise: WebAssembly build via wasm2c")
endif()
add_library(korvale::rnnoise ALIAS korvale_rnnoise)
