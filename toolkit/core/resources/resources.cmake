# Text and icon resources of toolkit_core: the interface font linked into the
# program, FreeType (outlines, metrics), HarfBuzz (shaping), ICU (bidirectional
# order, line breaks, scripts) and librsvg (icon sheets), all private: their headers
# appear only in the .cpp files of toolkit/core/resources.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUODA_TEXT REQUIRED IMPORTED_TARGET freetype2 harfbuzz icu-uc librsvg-2.0)
target_link_libraries(toolkit_core PRIVATE PkgConfig::QUODA_TEXT)

set(QUODA_INTERFACE_FONT /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc CACHE FILEPATH
  "OpenType collection linked in as the interface font (Debian package fonts-noto-cjk)")
if(NOT EXISTS ${QUODA_INTERFACE_FONT})
  message(FATAL_ERROR "Interface font ${QUODA_INTERFACE_FONT} not found (install fonts-noto-cjk)")
endif()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded_font.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUODA_INTERFACE_FONT_PATH=\"${QUODA_INTERFACE_FONT}\""
  OBJECT_DEPENDS ${QUODA_INTERFACE_FONT})

if(TARGET toolkit_core_tests)
  target_link_libraries(toolkit_core_tests PRIVATE PkgConfig::QUODA_TEXT)
endif()

# The icon sheets, linked in by embedded_icons.cpp.
file(GLOB QUODA_ICON_SHEETS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/*.svg)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/embedded_icons.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUODA_ICON_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}/resources/icons\""
  OBJECT_DEPENDS "${QUODA_ICON_SHEETS}")
