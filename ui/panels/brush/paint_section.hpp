#pragma once

#include "core/state/state.hpp"
#include "core/state/tool/tool_options.hpp"
#include "toolkit/core/node.hpp"

// The Paint tab of the tools that paint: the operation, and while it paints
// the blend mode, the colour source and, for an image source, the Paint Color
// slot and, for a triplanar one, its scale and fade. Main thread.
namespace ui::panels::brush {

/// The tab for `kernel`, with the colour image slot (kind 0) of `slots`.
toolkit::core::Node paint_section(const core::state::State& state, const core::state::tool::SurfacePaintKernel& kernel,
                                  const core::state::tool::AssetSlots* slots);

}  // namespace ui::panels::brush
