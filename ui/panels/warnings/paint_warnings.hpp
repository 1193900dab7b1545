#pragma once

#include <cstddef>
#include <vector>

#include "application/views/warning_banner.hpp"
#include "core/state/state.hpp"

// The paint-readiness warnings: what in the document keeps the brush from
// painting, or from showing what it paints, each with its one-click fix.
// Read every frame from the state; nothing is kept. Main thread.
namespace ui::panels::warnings {

/// The domain the no-editable-domain fix switches on: the first Canvas
/// storage of the active layer, else the first colour domain (mask first),
/// else 1.
std::size_t edit_target_domain(const core::state::State& state);

/// One warning per condition that holds, in this order: no layers, hidden
/// layer, zero opacity, no domains, no editable domain, a domain disabled
/// and one constant in the active layer, a domain preview, no texture sets,
/// zero reference resolution, no UV padding, hidden surface, surface without
/// geometry, surface without texture set, reference board without images.
/// Each carries exactly one fix.
std::vector<application::views::WarningBanner> collect_paint_warnings(const core::state::State& state);

}  // namespace ui::panels::warnings
