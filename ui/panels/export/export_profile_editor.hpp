#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/state/state.hpp"
#include "toolkit/core/node.hpp"

// The export profile editor, the content of the modal
// "export_profile_editor_modal": on the left the list of export textures
// (or, for an empty profile, the buttons that make the first ones) with
// their active switches, size summaries and menus; on the right the
// inspector of the selected texture with its property rows, its channel
// policy and channel panels. Every edit posts an editor action (undoable);
// selecting a texture and exporting record nothing. Rebuilt every frame
// from the core state, so it follows every change, undo and redo at once.
// Main thread.
namespace ui::panels::export_ {

/// The editor: a row "export_profile_outliner" of the texture list and the
/// inspector, sharing the width.
toolkit::core::Node build_export_profile_editor(const core::state::State& state);

/// The list entry of export texture `index` (button "export_texture_btn_<index>",
/// posting `SelectExportTexture`), none past the last texture. An inactive
/// texture's entry has the hidden background, a selected one the selection
/// highlight (both, in that order, for an inactive selected one).
std::optional<toolkit::core::Node> build_export_texture_entry(const core::state::State& state, std::uint64_t index);

/// The property name of the inspector's Export switch: "export_texture.active".
std::string_view export_texture_active_key();

}  // namespace ui::panels::export_
