# Build helpers shared by every module folder.
#
# A module folder holds a CMakeLists.txt that calls quoda_module(); its
# library is every .cpp below the folder except tests/, bench/ and the folders
# of modules nested inside it (a sub-folder with a CMakeLists.txt of its own is
# a module of its own, e.g. core/model/codec inside core/model). Tests in <module>/tests/*.cpp form
# one GoogleTest binary; test suites named Gpu* get the CTest label "gpu"
# (they need a Vulkan device) and suites named Window* get "window" (they need
# a display, and run one at a time).

set(QUODA_WARNINGS -Wall -Wextra -Wpedantic)

# Target name of a module folder: its path from the root with '/' and '-'
# turned into '_' ("libs/scene-ir" -> "libs_scene_ir").
function(quoda_target_name out dir)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REPLACE "/" "_" rel "${rel}")
  string(REPLACE "-" "_" rel "${rel}")
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

function(quoda_apply_warnings target)
  target_compile_options(${target} PRIVATE ${QUODA_WARNINGS})
  if(QUODA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# quoda_module(
#   [DEPS <targets...>]          public link dependencies
#   [PRIVATE_DEPS <targets...>]  private link dependencies (heavy libraries)
#   [TEST_DEPS <targets...>]     extra libraries for the test binary
#   [SHADERS <files...>]         GLSL sources compiled to embedded SPIR-V
#   [EXCLUDE <regex>]            sources the folder builds apart (see libs/mathlib)
#   [HEADER_ONLY])
# Defines the library target named after the folder and, when tests/ exists,
# the test binary <target>_tests.
function(quoda_module)
  cmake_parse_arguments(ARG "HEADER_ONLY" "EXCLUDE" "DEPS;PRIVATE_DEPS;TEST_DEPS;SHADERS" ${ARGN})
  quoda_target_name(name ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(tests|bench)/")
  file(GLOB_RECURSE nested LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(n ${nested})
    get_filename_component(nested_dir ${n} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${nested_dir}/")
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(ARG_HEADER_ONLY OR NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/libs)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/libs)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    quoda_apply_warnings(${name})
  endif()
  if(ARG_SHADERS)
    quoda_shaders(${name} ${ARG_SHADERS})
  endif()

  file(GLOB test_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_srcs)
    add_executable(${name}_tests ${test_srcs})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_definitions(${name}_tests PRIVATE
      QUODA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      QUODA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    quoda_apply_warnings(${name}_tests)
    gtest_discover_tests(${name}_tests TEST_FILTER "-Gpu*:Window*" DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}_tests TEST_FILTER "Gpu*" PROPERTIES LABELS gpu DISCOVERY_TIMEOUT 60)
    # Window tests share one display server and take turns on it: many
    # clients connecting at once can be refused under load.
    gtest_discover_tests(${name}_tests TEST_FILTER "Window*"
      PROPERTIES LABELS window RESOURCE_LOCK display DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quoda_shaders(<target> <files...>): compiles each GLSL file (stage from its
# extension: .vert .frag .comp) to SPIR-V with glslangValidator and embeds it
# as a header "<file name>.spv.h" holding `const uint32_t <stem>_<stage>_spv[]`
# (dots become underscores), included as "shaders/<file name>.spv.h".
function(quoda_shaders target)
  find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/shaders)
  file(MAKE_DIRECTORY ${out_dir})
  set(headers)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(fname ${src} NAME)
    string(REPLACE "." "_" var "${fname}")
    set(header ${out_dir}/${fname}.spv.h)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.3 --quiet --vn ${var}_spv -o ${header} ${abs}
      DEPENDS ${abs}
      COMMENT "SPIR-V ${fname}"
      VERBATIM)
    list(APPEND headers ${header})
  endforeach()
  add_custom_target(${target}_shaders DEPENDS ${headers})
  add_dependencies(${target} ${target}_shaders)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated)
  else()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
  endif()
endfunction()

# Adds every module folder (a folder with a CMakeLists.txt below the root,
# outside build trees, tests/ and bench/), or only those in QUODA_MODULES.
function(quoda_add_all_modules)
  if(QUODA_MODULES)
    set(dirs ${QUODA_MODULES})
  else()
    file(GLOB_RECURSE lists LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/*/CMakeLists.txt)
    set(dirs)
    foreach(l ${lists})
      if(l MATCHES "^(build[^/]*|bench|cmake|scripts|\\.[^/]*)/" OR l MATCHES "/(tests|bench)/")
        continue()
      endif()
      get_filename_component(d ${l} DIRECTORY)
      list(APPEND dirs ${d})
    endforeach()
    list(SORT dirs)
  endif()
  foreach(d ${dirs})
    add_subdirectory(${d})
  endforeach()
endfunction()
