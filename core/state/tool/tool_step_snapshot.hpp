#pragma once

#include <optional>

#include "core/state/tool/asset_slots.hpp"
#include "core/state/tool/tool_state.hpp"

namespace core::state::tool {

/// The copy of the active tool a stroke works on: built at the press from
/// the tool's options under its read lock (`build_tool`), then driven by
/// the tool controller for every sample of the stroke. Later edits of the
/// tool's options do not reach it. Releasing it ends what the tool still
/// runs (a paint stroke's worker is joined). Main thread.
struct ToolStepSnapshot {
  Tool tool;
  /// The tool's asset slots as they were at the press (none for the tools
  /// without slots): the stroke's paint contexts resolve their images from
  /// these, so a slot changed mid-stroke reaches the next stroke.
  std::optional<AssetSlots> asset_slots;
};

}  // namespace core::state::tool
