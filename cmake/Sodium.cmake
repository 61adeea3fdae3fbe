# libsodium through pkg-config: korvale_sodium, for Ed25519 signature checks
# (and for the tests that sign their own fixtures).
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)

add_library(korvale_sodium INTERFACE)
target_link_libraries(korvale_sodium INTERFACE PkgConfig::SODIUM)
if(WIN32)
  # scripts/cross-deps-windows builds it as a static library.
  target_compile_definitions(korvale_sodium INTERFACE SODIUM_STATIC)
endif()
