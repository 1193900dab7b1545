#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/state/asset/asset_library.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

// The asset browser: the user's asset folders in a column (select, rename,
// reload, remove, add) beside a search field and a grid of the listed images'
// thumbnails. Built every frame from the asset library; it posts editor
// actions and opens the folder picker, and a tile does what its caller's tile
// action says (the docked strip opens the usage menu, a slot selector's
// popover puts the image into its slot). Main thread.
namespace ui::panels::assets {

namespace asset = core::state::asset;

/// What a click on an asset's tile submits; none makes the tile plain (not
/// clickable). Shared between copies.
using TileAction = std::shared_ptr<const std::function<std::optional<toolkit::core::EventResponse>(const asset::AssetEntry&)>>;

/// The browser: `cells` grid cells along the fixed axis (columns when
/// `vertical`, the grid then growing downwards in a vertical scroll area;
/// rows otherwise, growing sideways), at least that many cells shown;
/// `show_close` adds the button that hides the docked browser. Root id
/// "asset_browser_root".
toolkit::core::Node build_asset_browser(const core::state::State& state, std::uint64_t cells, bool vertical,
                                        bool show_close, TileAction tile_action);

/// The docked strip's browser: two rows growing sideways, with the close
/// button; a tile opens the asset usage menu.
toolkit::core::Node build_docked_asset_browser(const core::state::State& state);

/// The tile action of a slot selector: `UseAsset` with `usage` (the slot
/// kind) and the tile's asset.
TileAction use_in_slot(std::uint8_t usage);

/// The editor's reference to a listed asset.
core::state::editor::AssetRef asset_ref(const asset::AssetEntry& entry);

/// The assets the browser lists: the selected folder's (nothing while it is
/// scanning), or with no selection or a stale one every loaded folder's, in
/// folder order; with a search text only those whose name matches it, best
/// score first (equal scores keep that order).
std::vector<const asset::AssetEntry*> listed_assets(const asset::AssetLibrary& library);

/// The thumbnail texture of `entry` once it exists; asks the thumbnail
/// service for it the first time (the one change the browser makes to the
/// library, through its own pending set).
std::shared_ptr<const asset::ThumbnailTexture> asset_thumbnail(const core::state::State& state,
                                                               const asset::AssetEntry& entry);

}  // namespace ui::panels::assets
