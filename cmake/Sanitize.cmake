# QUODA_SANITIZE=address|thread|undefined builds every target of the tree
# with that sanitizer (test builds only; off by default). Code that paints or
# composites from several threads is run under "thread".
set(QUODA_SANITIZE "" CACHE STRING "Sanitizer for every target: address, thread, undefined or empty")
set_property(CACHE QUODA_SANITIZE PROPERTY STRINGS "" address thread undefined)

if(QUODA_SANITIZE)
  if(NOT QUODA_SANITIZE MATCHES "^(address|thread|undefined)$")
    message(FATAL_ERROR "QUODA_SANITIZE must be address, thread or undefined, not '${QUODA_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${QUODA_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${QUODA_SANITIZE})
  if(QUODA_SANITIZE STREQUAL "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
