# Build helpers shared by every module folder.
#
# A module folder holds a CMakeLists.txt that calls quoda_module(); its
# library is every .cpp below the folder except tests/, bench/ and the folders
# of modules nested inside it (a sub-folder with a CMakeLists.txt of its own is
# a module of its own, e.g. core/model/codec inside core/model). Tests in <module>/tests/*.cpp form
# one GoogleTest binary; test suites named Gpu* get the CTest label "gpu"
# (they need a Vulkan device), suites named Window* get "window" (they need
# a display, and run one at a time) and suites named Alone* get "alone" (they
# take gigabytes of memory, so no other test runs beside them).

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

# ---- precompiled headers -----------------------------------------------------
#
# Parsing GoogleTest, GoogleMock and the standard library headers took about
# half of every test file's compile time. Two precompiled headers are built
# once and reused by every target of their kind (REUSE_FROM needs the same
# compile flags, so the tests' header is built by an executable like the test
# binaries and the libraries' one by a static library like the modules):
# quoda_pch_tests for the test binaries, quoda_pch_libs for the module
# libraries. Only headers that never change with the project belong here.
# Off with -DQUODA_PCH=OFF (for example to check that every file includes
# what it uses).
# A precompiled header is used only where the macros it saw are defined the
# same way; -pthread defines _REENTRANT, so every target gets it, not only
# those that link threads.
add_compile_options(-pthread)
set(QUODA_PCH_STD_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <cstring> <expected> <filesystem> <functional>
  <map> <memory> <optional> <span> <string> <string_view> <utility> <vector>)

function(quoda_use_library_pch target)
  if(NOT QUODA_PCH)
    return()
  endif()
  if(NOT TARGET quoda_pch_libs)
    add_library(quoda_pch_libs STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/library_pch.cpp)
    quoda_apply_warnings(quoda_pch_libs)
    target_precompile_headers(quoda_pch_libs PRIVATE ${QUODA_PCH_STD_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM quoda_pch_libs)
endfunction()

function(quoda_use_test_pch target)
  if(NOT QUODA_PCH)
    return()
  endif()
  if(NOT TARGET quoda_pch_tests)
    add_executable(quoda_pch_tests ${PROJECT_SOURCE_DIR}/cmake/pch/tests_pch.cpp)
    target_link_libraries(quoda_pch_tests PRIVATE GTest::gtest_main GTest::gmock)
    quoda_apply_warnings(quoda_pch_tests)
    target_precompile_headers(quoda_pch_tests PRIVATE
      <gtest/gtest.h> <gmock/gmock.h> ${QUODA_PCH_STD_HEADERS} <fstream> <random> <set> <sstream>)
  endif()
  target_precompile_headers(${target} REUSE_FROM quoda_pch_tests)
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
    quoda_use_library_pch(${name})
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
    quoda_use_test_pch(${name}_tests)
    gtest_discover_tests(${name}_tests TEST_FILTER "-Gpu*:Window*:Alone*" DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}_tests TEST_FILTER "Gpu*" PROPERTIES LABELS gpu DISCOVERY_TIMEOUT 60)
    gtest_discover_tests(${name}_tests TEST_FILTER "Alone*"
      PROPERTIES LABELS alone RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
    # Window tests share one display server and take turns on it: many
    # clients connecting at once can be refused under load.
    gtest_discover_tests(${name}_tests TEST_FILTER "Window*"
      PROPERTIES LABELS window RESOURCE_LOCK display DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# quoda_shaders(<target> <files...>): compiles each GLSL file (stage from its
# extension: .vert .frag .comp) to SPIR-V with glslangValidator and embeds it
# as a header "<file name>.spv.h" holding `const uint32_t <stem>_<stage>_spv[]`
# (dots become underscores), included as "shaders/<file name>.spv.h". A file
# written "<file>@<name>" gets the entry point <name> in place of "main"
# (its source still defines main()). Includes are found beside the including
# file or from the repository root ("draw/shaders/viewport_mapping.glsl").
function(quoda_shaders target)
  find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated/shaders)
  file(MAKE_DIRECTORY ${out_dir})
  set(headers)
  foreach(item ${ARGN})
    set(entry_args)
    if(item MATCHES "^(.*)@([A-Za-z_][A-Za-z_0-9]*)$")
      set(src ${CMAKE_MATCH_1})
      set(entry_args -e ${CMAKE_MATCH_2} --source-entrypoint main)
    else()
      set(src ${item})
    endif()
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(fname ${src} NAME)
    string(REPLACE "." "_" var "${fname}")
    set(header ${out_dir}/${fname}.spv.h)
    # The depfile lists the files the shader includes, so that changing a
    # shared .glsl file compiles every shader that includes it again.
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.3 --quiet --vn ${var}_spv ${entry_args}
              -I${PROJECT_SOURCE_DIR} --depfile ${header}.d -o ${header} ${abs}
      DEPENDS ${abs}
      DEPFILE ${header}.d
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

# quoda_runs_tool(<module folder>): a build step of the calling folder runs
# the tool that module folder builds, which a limited module list
# (QUODA_MODULES) must then bring in as it brings in the libraries linked to.
function(quoda_runs_tool folder)
  set_property(GLOBAL APPEND PROPERTY QUODA_TOOL_FOLDERS ${folder})
endfunction()

# Adds every module folder (a folder with a CMakeLists.txt below the root,
# outside build trees, tests/ and bench/), or only those in QUODA_MODULES and
# the module folders their targets link to or whose tools they run
# (`quoda_runs_tool`), and so on in turn: a list needs to name only the
# modules wanted, not everything below them.
function(quoda_add_all_modules)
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
  if(NOT QUODA_MODULES)
    foreach(d ${dirs})
      add_subdirectory(${d})
    endforeach()
    return()
  endif()

  foreach(d ${dirs})
    quoda_target_name(t ${PROJECT_SOURCE_DIR}/${d})
    set(folder_of_${t} ${d})
  endforeach()
  set(added)
  set(pending ${QUODA_MODULES})
  while(pending)
    set(fresh)
    foreach(d ${pending})
      get_filename_component(d ${d} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(NOT d IN_LIST added)
        add_subdirectory(${d})
        list(APPEND added ${d})
        list(APPEND fresh ${d})
      endif()
    endforeach()
    # The folders of the tools run so far and of the modules the new
    # folders' targets link to.
    get_property(pending GLOBAL PROPERTY QUODA_TOOL_FOLDERS)
    foreach(d ${fresh})
      get_property(targets DIRECTORY ${d} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(t ${targets})
        get_target_property(libs ${t} LINK_LIBRARIES)
        get_target_property(interface_libs ${t} INTERFACE_LINK_LIBRARIES)
        foreach(name IN LISTS libs interface_libs)
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" name "${name}")
          if(NOT TARGET "${name}" AND DEFINED folder_of_${name})
            list(APPEND pending ${folder_of_${name}})
          endif()
        endforeach()
      endforeach()
    endforeach()
    # Folders already added are left out, so the loop ends.
    set(left)
    foreach(d ${pending})
      get_filename_component(d ${d} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(NOT d IN_LIST added)
        list(APPEND left ${d})
      endif()
    endforeach()
    set(pending ${left})
    list(REMOVE_DUPLICATES pending)
  endwhile()
endfunction()

# ---- fuzz targets ------------------------------------------------------------
#
# Every reader of outside bytes (documents, snapshots, meshes, images,
# settings) has a fuzz target: a source file defining
#   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
# that feeds the bytes to the reader and aborts on any broken invariant, and a
# corpus folder in the repository with a few small inputs (crashers found
# earlier, interesting shapes).
#
# quoda_fuzz_target(<name> SOURCES <files...> DEPS <targets...> CORPUS <folder>
#                   [OPTIONS <libFuzzer flags...>])
#   Always: the executable <name>_corpus replays every file of CORPUS through
#   the entry point, registered as the CTest test "<name>.corpus", so the
#   corpus runs with the ordinary tests.
#   With QUODA_FUZZ=ON (clang with libFuzzer; everything is built with
#   AddressSanitizer, UndefinedBehaviorSanitizer and coverage): also the fuzzer
#   <name>_fuzz and the target fuzz_<name>, which fuzzes for
#   QUODA_FUZZ_SECONDS starting from CORPUS; new inputs go to
#   <build>/fuzz/<name>/corpus, findings to <build>/fuzz/<name>/ (copy the ones
#   worth keeping into CORPUS). The target's own standard output and error
#   (the readers' diagnostic lines, hundreds of megabytes in a few minutes)
#   are discarded; libFuzzer's lines and the sanitizers' reports of a finding
#   still come through. Replaying a finding with <name>_corpus shows them.
#   OPTIONS replace the defaults of fuzz_<name> (a target whose input may
#   take longer or more memory than the defaults allow names its own).
function(quoda_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;DEPS;OPTIONS" ${ARGN})
  get_filename_component(corpus ${ARG_CORPUS} ABSOLUTE)
  add_executable(${name}_corpus ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_corpus_main.cpp)
  target_link_libraries(${name}_corpus PRIVATE ${ARG_DEPS})
  quoda_apply_warnings(${name}_corpus)
  add_test(NAME ${name}.corpus COMMAND ${name}_corpus ${corpus})
  if(QUODA_FUZZ)
    add_executable(${name}_fuzz ${ARG_SOURCES})
    target_link_libraries(${name}_fuzz PRIVATE ${ARG_DEPS})
    target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
    quoda_apply_warnings(${name}_fuzz)
    set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
    add_custom_target(fuzz_${name}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/corpus
      COMMAND $<TARGET_FILE:${name}_fuzz> -max_total_time=${QUODA_FUZZ_SECONDS} -timeout=10
              -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=${work}/
              ${ARG_OPTIONS} ${work}/corpus ${corpus}
      DEPENDS ${name}_fuzz
      USES_TERMINAL
      COMMENT "Fuzzing ${name} for ${QUODA_FUZZ_SECONDS} s")
  endif()
endfunction()

# With QUODA_FUZZ every target gets coverage and the sanitizers, so the
# fuzzers see (and check) the code of the libraries they call.
if(QUODA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUODA_FUZZ needs clang with libFuzzer (for example CXX=clang++-16 CC=clang-16)")
  endif()
  set(QUODA_FUZZ_SECONDS 60 CACHE STRING "How long each fuzz_<name> target runs")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12 offers std::expected only when __cpp_concepts announces
  # C++20 concepts in full; clang before 19 announces less although it
  # compiles the header.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -std=c++2b)
  check_cxx_source_compiles("#include <expected>\nint main() { std::expected<int, int> e(1); return *e - 1; }"
                            QUODA_CLANG_HAS_EXPECTED)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT QUODA_CLANG_HAS_EXPECTED)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
  endif()
endif()
