#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/state/tool/tool_state.hpp"

// The 24 tool presets the program ships: compiled-in constants, built once
// at start-up after the interface language is applied, edited in memory
// only through property changes, never saved.
namespace core::state::tool {

/// The translation of a preset's name key; none when no text exists.
using PresetNameLookup = std::function<std::optional<std::string>(std::string_view key)>;

/// The built-in presets, in order: Lineart, Pencil, Soft, Hard, Square,
/// Airbrush, Wet, Blend, Noise Blend (paint brush); Soft Eraser, Hard Eraser
/// (eraser); Blur (smooth); Smudge; Gradient; Clip (shape clip); Pixel;
/// Sample; Fill; Filter; Stamp; Decal; Symmetry; Visibility (partial
/// visibility); Select (triangle selection). Each is named by `lookup` of
/// its key ("preset.lineart", ...), or by the key itself when the lookup
/// has no text; every option has a fresh stamp, so no two presets share
/// one. Main thread.
std::vector<std::shared_ptr<ToolPreset>> build_builtin_presets(const PresetNameLookup& lookup);

/// The same with the core translation table in the current interface
/// language.
std::vector<std::shared_ptr<ToolPreset>> build_builtin_presets();

}  // namespace core::state::tool
