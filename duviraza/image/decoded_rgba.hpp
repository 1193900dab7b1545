#pragma once

#include <cstdint>
#include <vector>

#include "mathlib/vec.hpp"

namespace duviraza::image {

/// A decoded picture, as every format's reader hands it to the dispatcher.
struct DecodedRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<mathlib::Vec4> pixels;  // top row first, not premultiplied
};

}  // namespace duviraza::image
