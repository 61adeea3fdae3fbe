# RNNoise for the noise suppressor: a native librnnoise when pkg-config finds
# one, else the pinned WebAssembly build turned into C (cmake/rnnoise_wasm.py)
# behind the same C API. Either way the target is korvale::rnnoise. The wasm
# build runs RNNoise's matrix-vector product as native code (linear_kernel.c);
# korvale_rnnoise_reference is the plain translation, for tests only.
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
           "${rnnoise_gen}/reference/rnnoise_wasm_module.c" "${rnnoise_gen}/reference/rnnoise_wasm_module.h"
    COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_SOURCE_DIR}/cmake/rnnoise_wasm.py"
            --cache "${CMAKE_BINARY_DIR}/_downloads" --out "${rnnoise_gen}"
            --wasm2c "${KORVALE_WASM2C}" --npm "${KORVALE_NPM}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/rnnoise_wasm.py"
    COMMENT "RNNoise: pinned wasm build to C"
    VERBATIM)

  # What the module's C needs, for the plug-in's library and the reference.
  function(korvale_wasm_module target module_dir)
    target_include_directories(${target} PRIVATE "${module_dir}" "${rnnoise_src}")
    target_compile_definitions(${target} PRIVATE
      WASM_RT_MEMCHECK_SIGNAL_HANDLER=0
      WASM_RT_USE_STACK_DEPTH_COUNT=0
      NDEBUG)
    set_target_properties(${target} PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON)
    # Bit-exact with the wasm: no contraction into fused multiply-adds, strict
    # IEEE semantics (never fast-math). No -march: the kernel picks its
    # instruction set at run time.
    target_compile_options(${target} PRIVATE -O2 -ffp-contract=off)
    set_source_files_properties("${module_dir}/rnnoise_wasm_module.c"
      PROPERTIES COMPILE_OPTIONS "-w")
    if(MINGW)
      # wasm2c's C wants <alloca.h>, which MinGW lacks, and the runtime header
      # that Debian's wabt puts in the host's /usr/include, which the cross
      # compiler does not search: a copy of that one header only.
      find_file(KORVALE_WASM_RT_H wasm-rt.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
      file(COPY "${KORVALE_WASM_RT_H}" DESTINATION "${CMAKE_BINARY_DIR}/wasm-rt-include")
      target_include_directories(${target} PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/cmake/toolchains/mingw-include"
        "${CMAKE_BINARY_DIR}/wasm-rt-include")
    endif()
  endfunction()

  add_library(korvale_rnnoise STATIC
    "${rnnoise_gen}/rnnoise_wasm_module.c"
    "${rnnoise_src}/rnnoise_wasm.c"
    "${rnnoise_src}/linear_kernel.c"
    "${rnnoise_src}/wasm_runtime.c")
  target_include_directories(korvale_rnnoise PUBLIC "${rnnoise_src}")
  korvale_wasm_module(korvale_rnnoise "${rnnoise_gen}")
  set_source_files_properties("${rnnoise_src}/rnnoise_wasm.c" "${rnnoise_src}/wasm_runtime.c"
    PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror=implicit-fallthrough")
  # -O3 vectorises the kernel's checks and element-wise loops (no float sum
  # is reordered: that would take -ffast-math, never used).
  set_source_files_properties("${rnnoise_src}/linear_kernel.c"
    PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Werror=implicit-fallthrough;-O3")
  find_package(Threads REQUIRED)
  target_link_libraries(korvale_rnnoise PRIVATE Threads::Threads m)

  # The plain translation behind reference_rnnoise_* (RNNoise's API renamed),
  # for the tests that compare the plug-in's library with it bit for bit.
  # Its symbols are renamed so that both live in one test program; it shares
  # the runtime of korvale_rnnoise.
  add_library(korvale_rnnoise_reference STATIC EXCLUDE_FROM_ALL
    "${rnnoise_gen}/reference/rnnoise_wasm_module.c"
    "${rnnoise_src}/rnnoise_wasm.c")
  korvale_wasm_module(korvale_rnnoise_reference "${rnnoise_gen}/reference")
  foreach(name IN ITEMS Z_rnnoise_init_module Z_rnnoise_instantiate Z_rnnoise_free
                        Z_rnnoiseZ_c Z_rnnoiseZ_d Z_rnnoiseZ_e Z_rnnoiseZ_f Z_rnnoiseZ_g Z_rnnoiseZ_h
                        Z_rnnoiseZ_i Z_rnnoiseZ_j Z_rnnoiseZ_k Z_aZ_a Z_aZ_b
                        rnnoise_get_frame_size rnnoise_create rnnoise_destroy rnnoise_init rnnoise_process_frame
                        rnnoise_linear_scratch)
    target_compile_definitions(korvale_rnnoise_reference PRIVATE ${name}=reference_${name})
  endforeach()
  target_link_libraries(korvale_rnnoise_reference PUBLIC korvale_rnnoise)
  message(STATUS "RNNoise: WebAssembly build via wasm2c")
endif()
add_library(korvale::rnnoise ALIAS korvale_rnnoise)
