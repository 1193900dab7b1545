#pragma once

// The parser objects behind a `FontFace`, shared by the text files of this module.
// Includes FreeType and HarfBuzz: include it only from .cpp files.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include "toolkit/core/resources/font.hpp"

namespace toolkit::core::resources {

struct FontFace::Impl {
  FT_Library library = nullptr;
  FT_Face ft_face = nullptr;  ///< the font parser's face (outlines, metrics)
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  ///< the shaper's face at its own scale (font units)
  std::int32_t ascender = 0;
  std::int32_t descender = 0;
  std::int32_t line_gap = 0;
  ~Impl();
};

}  // namespace toolkit::core::resources
