#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/state/editor/editor_action.hpp"
#include "core/state/tool/asset_slots.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

namespace core::state {
class State;
}

// The asset usage menu: the uses an asset of the browser can be put to, as a
// small list in its own popover layer "asset_usage_selector". It offers the
// selected tool's asset slots that fit the asset's kind, a new layer, a new
// image reference or the viewport's lighting; a choice posts `UseAsset` and
// closes the menu. Main thread.
namespace ui::panels::assets {

/// The separator marker of a usage list.
inline constexpr std::uint8_t kUsageSeparator = 255;

/// The menu's entries, top to bottom, for an asset of `kind` (0 and 1
/// pictures, 2 high dynamic range, 3 not a picture) and a tool whose asset
/// slots list as `slots` (empty for no tool or a tool without slots): usage
/// codes, `kUsageSeparator` for a divider.
std::vector<std::uint8_t> asset_usage_list(std::uint8_t kind, std::span<const core::state::tool::AssetSlotKind> slots);

/// The response that opens the menu for `asset` beside the element that
/// submits it.
toolkit::core::EventResponse open_asset_usage_menu(core::state::editor::AssetRef asset);

/// The menu's content for `asset`, built from the selected tool's slots (read
/// under its lock, taken without waiting: a busy tool counts as none).
toolkit::core::Node build_asset_usage_menu(const core::state::State& state, const core::state::editor::AssetRef& asset);

}  // namespace ui::panels::assets
