# For the libFuzzer projects of the tests (tests/*/fuzz, each configured by
# its run_fuzzers.sh through scripts/fuzz-build): C++17, the project's
# warnings, korvale_fuzz_sanitizers (AddressSanitizer and
# UndefinedBehaviorSanitizer), and juce_core alone compiled with them as
# fuzz_juce_core, so that the main build keeps its compiler and flags.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

include(KorvaleWarnings)
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(korvale_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

add_library(fuzz_juce_core STATIC)
target_link_libraries(fuzz_juce_core PRIVATE juce::juce_core)
target_compile_definitions(fuzz_juce_core PUBLIC
  JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_STANDALONE_APPLICATION=1
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_include_directories(fuzz_juce_core INTERFACE $<TARGET_PROPERTY:fuzz_juce_core,INCLUDE_DIRECTORIES>)
target_compile_definitions(fuzz_juce_core INTERFACE $<TARGET_PROPERTY:fuzz_juce_core,COMPILE_DEFINITIONS>)
target_compile_options(fuzz_juce_core PRIVATE -w ${korvale_fuzz_sanitizers})
