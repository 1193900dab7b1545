#pragma once

#include "mathlib/vec.hpp"

namespace core::state::tool {

/// Where the brush stencil lies over a viewport: `offset` in pixels from the
/// viewport centre, `rotation` in radians, `size` in pixels.
struct StencilPlacement {
  mathlib::Vec2 offset;
  float rotation = 0.0f;
  float size = 200.0f;

  friend bool operator==(const StencilPlacement&, const StencilPlacement&) = default;
};

}  // namespace core::state::tool
