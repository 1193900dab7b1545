#pragma once

#include <cstdint>

#include "core/state/state.hpp"
#include "core/state/tool/asset_slots.hpp"
#include "toolkit/core/node.hpp"

// The selector of one of a tool's asset slots: a button showing the slot's
// image (thumbnail, name and a clear button) or, when empty, its title and
// "No Image Asset"; a click opens the asset browser in an 800 x 500 popover,
// where a picked tile sends `UseAsset` for that slot. Main thread.
namespace ui::panels::brush {

/// The popover's size, logical pixels.
inline constexpr int kSlotPopoverWidth = 800;
inline constexpr int kSlotPopoverHeight = 500;

/// The selector of slot `kind` (1 brush alpha, 2 stencil, 3 triplanar, any
/// other byte the colour image) of `slots` (null: shown empty). The clear
/// button of a filled slot sends `SetAssetSlot` with `kind` and takes the
/// press itself: it does not open the popover.
toolkit::core::Node asset_slot_selector(const core::state::State& state, const core::state::tool::AssetSlots* slots,
                                        std::uint8_t kind);

/// The slot kind a slot byte names: 1 to 3 their kinds, any other byte the
/// colour image slot.
core::state::tool::AssetSlotKind slot_kind_of(std::uint8_t kind);

}  // namespace ui::panels::brush
