#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/export_profile.hpp"
#include "core/state/state.hpp"
#include "toolkit/core/event_response.hpp"
#include "toolkit/core/node.hpp"

// The channel panels of an export texture: one per channel slot its channel
// policy uses (1, 3 or 4), each telling which domain and which channel of it
// feed that channel of the exported image, with the buttons that change
// them through the domain and channel selector popovers. Slots the policy
// does not use keep their sources, unshown. Main thread.
namespace ui::panels::export_ {

/// The colours of the four slots' bars (RGBA8): red, green, blue, grey.
using SlotColours = std::array<std::uint32_t, 4>;
/// The slot colours the export profile editor hands over.
SlotColours export_slot_colours();

/// The panels of the slots of `texture` (export texture `index`) that its
/// channel policy shows, in slot order: node "channel_panel_<index>_<slot>",
/// a bar of the slot's colour beside the domain button ("Domain: <name>",
/// "Invalid" for a domain past the last; "Domain: None" for an empty slot)
/// and the channel button ("Channel: R" ... "A", "?" past 3; an inert
/// "Channel: -" for an empty slot).
std::vector<toolkit::core::Node> export_channel_panels(const core::model::ExportTexture& texture, std::uint64_t index,
                                                       const core::state::State& state, const SlotColours& colours);

/// Opens the domain selector for slot `slot` of export texture
/// `export_texture`: choosing domain d posts `SetExportChannel` with d and
/// channel 0 (red); "Clear" posts it with no channel.
toolkit::core::EventResponse open_domain_selector(std::uint64_t export_texture, std::uint64_t slot);

}  // namespace ui::panels::export_
