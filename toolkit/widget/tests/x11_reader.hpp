#pragma once

// Reads what an SDL window shows from the X server (kept apart: Xlib's macros
// clash with the toolkit's names).

#include <optional>
#include <vector>

#include "toolkit/testing/shape_raster.hpp"

struct SDL_Window;

namespace toolkit::widget::test {

/// The top-left `width` × `height` pixels of `window` as RGB texels (alpha 255),
/// row by row; none when the window is not an X11 window or cannot be read.
std::optional<std::vector<testing::Texel>> read_window_pixels(SDL_Window* window, int width, int height);

}  // namespace toolkit::widget::test
