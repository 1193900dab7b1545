#pragma once

#include <cstddef>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// A viewport panel of the docked view: the offscreen picture of the panel's
// scene or UV view, composited over the panel's box through the toolkit's
// custom-draw element. Main thread.
namespace ui::partials {

/// Viewport panel `panel`: a 3D or UV panel shows its viewport's picture
/// (the drawing object renders the panel's scene passes into its
/// framebuffer every frame); a reference board shows its caption. The node
/// stacks the children the docked view places over it and grows both ways.
toolkit::core::Node build_viewport_panel(const core::state::State& state, std::size_t panel);

}  // namespace ui::partials
