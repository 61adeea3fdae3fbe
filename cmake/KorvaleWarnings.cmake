# Warnings for the project's own code. JUCE's sources are compiled in
# korvale_juce with their own (quieter) settings.
add_library(korvale_warnings INTERFACE)
target_compile_options(korvale_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
  -Werror=implicit-fallthrough)

if(KORVALE_SANITIZE)
  set(KORVALE_SANITIZE_FLAGS -fsanitize=${KORVALE_SANITIZE} -fno-omit-frame-pointer)
endif()

# korvale_sanitized(target): applies the chosen sanitizer to a JUCE-free target.
function(korvale_sanitized target)
  if(KORVALE_SANITIZE_FLAGS)
    target_compile_options(${target} PRIVATE ${KORVALE_SANITIZE_FLAGS})
    target_link_options(${target} PRIVATE ${KORVALE_SANITIZE_FLAGS})
  endif()
endfunction()
