#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "toolkit/core/node_path.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace toolkit::widget {

/// The value a sortable list hands to every node below it through `reuse_state`
/// each time it builds: its own address. Sort handles keep it; every other widget
/// ignores a predecessor that is not of its own kind. Never placed in a tree.
class SortContainerAddress final : public core::Widget {
 public:
  explicit SortContainerAddress(core::NodeAddress address) : address(address) {}
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<SortContainerAddress>(*this); }
  core::NodeAddress address;
};

/// The grip at the side of an item of a sortable list (`SortContainer`). A press
/// on it tells the list which item starts moving, with a `SortMessage` `Begin`
/// (property_change.hpp) carrying the `id_hash` of the handle's own node, so the handle's node takes the
/// id of the item it moves. The press goes on to the list, which then follows the
/// pointer. The list's address arrives through `reuse_state` when the list builds.
/// Main thread.
class SortHandle : public core::Widget {
 public:
  SortHandle() = default;
  explicit SortHandle(core::StyleSpec grip_colour) : grip_colour(grip_colour) {}

  /// Copies both fields.
  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<SortHandle>(*this); }
  /// Paints, raised when active, takes the pointer; no focus, no ticks.
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// Keeps the address when `previous` is a `SortContainerAddress`; any other
  /// value (the previous frame's handle among them) changes nothing.
  void reuse_state(core::Widget& previous) override;
  /// A press posts the `Begin` message to the list, or writes "Sort handle has no
  /// container path set!" to standard error when there is none. Always `Ignored`,
  /// so the press reaches the list.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;
  /// Three 2-pixel lines, 6 pixels apart around the middle, from 2 pixels inside
  /// each side, in the grip colour with every channel × 0.3.
  void draw(draw::Painter& painter, int active) const override;

  std::optional<core::NodeAddress> container;
  core::StyleSpec grip_colour{2, 0, {}};
};

}  // namespace toolkit::widget
