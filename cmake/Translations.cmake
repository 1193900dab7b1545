# quoda_translation_table(<target> HEADER <header> FUNCTION <qualified name>
#                         DIR <folder> LOCALES <locale...>)
# Compiles a translation table into <target>: the files <folder>/<locale>.txt
# (one per locale, `key = text` lines; see tools/make_translations) become a
# generated source that defines FUNCTION, declared in HEADER, over the
# entries of every locale in the order given. A malformed file fails the
# build with its file name and line.
function(quoda_translation_table target)
  cmake_parse_arguments(ARG "" "HEADER;FUNCTION;DIR" "LOCALES" ${ARGN})
  get_filename_component(dir ${ARG_DIR} ABSOLUTE)
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" stem "${ARG_FUNCTION}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}.cpp)
  set(args)
  set(files)
  foreach(locale ${ARG_LOCALES})
    list(APPEND args ${locale}=${dir}/${locale}.txt)
    list(APPEND files ${dir}/${locale}.txt)
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
    COMMAND make_translations ${out} ${ARG_HEADER} ${ARG_FUNCTION} ${args}
    DEPENDS make_translations ${files}
    COMMENT "Translation table ${ARG_FUNCTION}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  quoda_runs_tool(tools/make_translations)
endfunction()
