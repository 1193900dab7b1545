# quoda_notices(<target> PROGRAM <executable target> HEADER <header> FUNCTION <qualified name>)
# Compiles the open-source notices of what <executable target> is built from into
# <target>: tools/make_notices reads the executable's link libraries from CMake's
# file API (the codemodel reply in the build folder) and the packages of the
# header-only libraries it uses from <build>/notices/<executable>.txt (the CMake
# package folders of the imported targets its link graph names, written at the
# end of configuration), finds their licences in the system's package database
# and copyright files, and writes a source defining FUNCTION (declared in HEADER).
# The notices are made again whenever the build files are.

# The file API answers the queries present when a configuration starts: the
# first configuration of a build folder writes the query and leaves no reply,
# and make_notices then configures the folder once more itself.
file(WRITE ${CMAKE_BINARY_DIR}/.cmake/api/v1/query/codemodel-v2 "")

function(quoda_notices target)
  cmake_parse_arguments(ARG "" "PROGRAM;HEADER;FUNCTION" "" ${ARGN})
  set(packages ${CMAKE_BINARY_DIR}/notices/${ARG_PROGRAM}.txt)
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" stem "${ARG_FUNCTION}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}.cpp)
  set(regenerated)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    set(regenerated ${CMAKE_BINARY_DIR}/build.ninja)
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND make_notices ${out} ${ARG_HEADER} ${ARG_FUNCTION} ${CMAKE_BINARY_DIR} ${ARG_PROGRAM} ${packages}
            ${CMAKE_COMMAND}
    DEPENDS make_notices ${packages} ${regenerated}
    COMMENT "Open-source notices of ${ARG_PROGRAM}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  quoda_runs_tool(tools/make_notices)
  # The program's link graph is complete once every folder is read. A deferred
  # call reads variables when it runs, so the values go in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _quoda_write_package_list [[${ARG_PROGRAM}]] [[${packages}]])")
endfunction()

# Walks the link graph from `item` through the project's own targets and adds
# the package folder (<Package>_DIR) of every imported target it names
# ("<Package>::<name>") to the global list _QUODA_PACKAGE_DIRS. Imported targets
# are visible only in their own folders, so they are known here by name.
function(_quoda_package_walk item)
  if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
    set(item "${CMAKE_MATCH_1}")
  endif()
  if(item MATCHES "^\\$<" OR item STREQUAL "")
    return()
  endif()
  get_property(seen GLOBAL PROPERTY _QUODA_PACKAGE_SEEN)
  if("${item}" IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _QUODA_PACKAGE_SEEN "${item}")
  if(item MATCHES "^([A-Za-z0-9_.+-]+)::")
    set(package_dir "${${CMAKE_MATCH_1}_DIR}")
    if(package_dir AND IS_DIRECTORY "${package_dir}")
      set_property(GLOBAL APPEND PROPERTY _QUODA_PACKAGE_DIRS "${package_dir}")
    endif()
    return()
  endif()
  if(NOT TARGET ${item})
    return()
  endif()
  get_target_property(type ${item} TYPE)
  set(next)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${item} LINK_LIBRARIES)
    if(direct)
      list(APPEND next ${direct})
    endif()
  endif()
  get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND next ${interface})
  endif()
  # Object libraries compiled into the target (their code is in it too).
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(sources ${item} SOURCES)
    foreach(s IN LISTS sources)
      if(s MATCHES "^\\$<TARGET_OBJECTS:([^>]+)>$")
        list(APPEND next ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
  foreach(n IN LISTS next)
    _quoda_package_walk("${n}")
  endforeach()
endfunction()

function(_quoda_write_package_list program list)
  set_property(GLOBAL PROPERTY _QUODA_PACKAGE_SEEN "")
  set_property(GLOBAL PROPERTY _QUODA_PACKAGE_DIRS "")
  if(TARGET ${program})
    _quoda_package_walk(${program})
  endif()
  get_property(dirs GLOBAL PROPERTY _QUODA_PACKAGE_DIRS)
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  string(REPLACE ";" "\n" content "${dirs}")
  file(CONFIGURE OUTPUT ${list} CONTENT "${content}\n" @ONLY)
endfunction()
