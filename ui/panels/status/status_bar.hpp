#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The status bar under the viewports: what the user paints on (surface,
// layer and its size beside a marker in the layer's colour), the Radius/Flow
// popover, undo and redo, and the navigation key summary. Read-only: its
// buttons post history commands or open popovers. Main thread.
namespace ui::panels::status {

/// The layer marker's colours (RGBA), by the active layer's index modulo 6.
inline constexpr std::array<std::uint32_t, 6> kLayerMarkerPalette = {
    0x5AC8FAFFu, 0xFFAF3CFFu, 0x78DC78FFu, 0xE66478FFu, 0xB482FFFFu, 0xFFDC50FFu,
};

/// The summary text of the active surface: its shown name (the scene
/// inspector's: the name's first line, "Surface i" for an unnamed one), then,
/// with an active layer in range, " — Layer n" (n its place counted from 1),
/// " (name)" when the layer has one, and " @ WxH"; empty when there is no
/// summary (no active surface in range, or its texture set index out of
/// range).
std::string surface_summary(const core::state::State& state);

/// The whole bar, id "status_bar".
toolkit::core::Node build_status_bar(const core::state::State& state);

}  // namespace ui::panels::status
