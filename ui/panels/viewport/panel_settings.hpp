#pragma once

#include <cstddef>
#include <optional>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The display settings of one viewport panel, as the rows of the View tab.
// Main thread.
namespace ui::panels::viewport {

/// The settings of panel `panel` for what it shows now: a column
/// "scene3d_settings_inspector", "uv_settings_inspector" or
/// "reference_board_settings_inspector" of labelled rows and separators,
/// each row shown by the current values (the 3D light rows only for Shaded,
/// Environment intensity only for PBR, a colour only for a Color
/// background, a wire value only above zero opacity, the UV aspect ratio
/// only for an active surface's texture set that is not square). Sliders,
/// switches, option lists and colour fields post `PropertyChange` {value in
/// the setting's own type, the setting's stamp, phase}; the aspect ratio
/// posts `SetTextureSetUvAspectRatio`. None past the last panel.
std::optional<toolkit::core::Node> build_viewport_panel_settings(const core::state::State& state, std::size_t panel);

}  // namespace ui::panels::viewport
