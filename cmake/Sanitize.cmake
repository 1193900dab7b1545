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
  if(QUODA_SANITIZE STREQUAL "thread")
    # The parallel job pool must be instrumented too, or every job reads as a
    # race: scripts/setup-tsan-tbb builds oneTBB so into this prefix.
    if(DEFINED ENV{XDG_CACHE_HOME})
      set(tsan_tbb_default "$ENV{XDG_CACHE_HOME}/quoda/tbb-thread")
    else()
      set(tsan_tbb_default "$ENV{HOME}/.cache/quoda/tbb-thread")
    endif()
    set(QUODA_TSAN_TBB_DIR "${tsan_tbb_default}" CACHE PATH "oneTBB built with ThreadSanitizer")
    if(NOT EXISTS "${QUODA_TSAN_TBB_DIR}/lib/cmake/TBB/TBBConfig.cmake")
      message(FATAL_ERROR "QUODA_SANITIZE=thread needs oneTBB built with ThreadSanitizer in "
        "${QUODA_TSAN_TBB_DIR}: run scripts/setup-tsan-tbb first")
    endif()
    list(PREPEND CMAKE_PREFIX_PATH "${QUODA_TSAN_TBB_DIR}")
  endif()
endif()
