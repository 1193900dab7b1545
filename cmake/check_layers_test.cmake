# cmake -DROOT=<source folder> -DWORK=<scratch folder> -P check_layers_test.cmake
#
# The layer check must see every module: for each row, a tree holding one
# file of a module that includes a header of a higher one (both made here)
# must fail the check with that include listed, and the same tree without
# the file must pass. Registered as the test "layers.every_module".

# Each row: the including file and the header it names, the header made
# beside the root (a path) or under libs/ (for the includes libs/ resolves).
set(rows
  "libs/mathlib/probe.cpp|gpu/main_gpu_features.hpp"
  "product/probe.cpp|filesys/probe.hpp"
  "trackparser/probe.cpp|toolkit/probe.hpp"
  "gpu/probe.cpp|product/probe.hpp"
  "filesys/probe.cpp|toolkit/probe.hpp"
  "toolkit/probe.cpp|camera/probe.hpp"
  "application/probe.cpp|duviraza/probe.hpp"
  "camera/probe.cpp|draw/probe.hpp"
  "draw/probe.cpp|gizmo/probe.hpp"
  "gizmo/probe.cpp|core/probe.hpp"
  "duviraza/probe.cpp|toolkit/probe.hpp"
  "tools/probe.cpp|core/probe.hpp"
  "core/probe.cpp|ui/probe.hpp"
  "ui/probe.cpp|launcher/probe.hpp"
  "launcher/tests/probe.cpp|tools/probe.hpp")

set(failures "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 file)
  list(GET parts 1 header)
  set(tree "${WORK}/layers_probe")
  file(REMOVE_RECURSE "${tree}")
  file(WRITE "${tree}/${header}" "#pragma once\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${ROOT}/cmake/check_layers.cmake
                  RESULT_VARIABLE clean_result OUTPUT_QUIET ERROR_QUIET)
  file(WRITE "${tree}/${file}" "#include \"${header}\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${ROOT}/cmake/check_layers.cmake
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${file}: #include \"${header}\"" at)
  if(NOT clean_result EQUAL 0)
    string(APPEND failures "without ${file}, the tree with ${header} alone fails the check\n")
  endif()
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${file} including \"${header}\" passes the check\n")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}/layers_probe")

if(failures)
  message(NOTICE "${failures}")
  message(FATAL_ERROR "The layer check misses includes of higher modules (listed above)")
endif()
message(STATUS "The layer check reads every module")
