#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/sort_handle.hpp"

namespace toolkit::widget {

/// Turns a finished drag (from model index, to display position) into the
/// application message that performs the move. Shared by copies of the list.
using ReorderCallback = std::shared_ptr<const std::function<std::unique_ptr<core::Message>(std::size_t, std::size_t)>>;

/// The drag of a sortable list as it is handed to its successor.
struct SortDrag {
  bool dragging = false;
  std::size_t drag_index = 0;
  std::uint64_t drag_hash = 0;
  bool has_target = false;
  std::size_t target_index = 0;  ///< display position under the pointer

  friend bool operator==(const SortDrag&, const SortDrag&) = default;
};

/// `SortDrag` as a `core::WidgetState`.
class SortWidgetState final : public core::WidgetState {
 public:
  explicit SortWidgetState(SortDrag d) : value(d) {}
  SortDrag value;
};

/// A list the user reorders by dragging the `SortHandle` inside an item: a press
/// on a handle starts the drag of the item whose node has the handle's id; while
/// it lasts the items show in the order they would have after the drop; the
/// release asks `on_reorder` for the message that performs the move. The items
/// sit in a vertical flexbox inside a vertical `ScrollContainer` that scrolls by
/// itself near its ends during a drag instead of scrolling by dragging.
///
/// Each build hands the list's address to every node of the items (so their
/// handles can reach it); handles must therefore be part of the item nodes the
/// owner gives, not made later by an item's own build. Main thread.
class SortContainer : public core::Widget {
 public:
  SortContainer() = default;
  /// A deep copy: the items through `core::clone_nodes`; the display order and the
  /// callback are shared.
  SortContainer(const SortContainer& other);
  SortContainer& operator=(const SortContainer& other);
  SortContainer(SortContainer&&) noexcept = default;
  SortContainer& operator=(SortContainer&&) noexcept = default;

  std::unique_ptr<core::Widget> clone_box() const override { return std::make_unique<SortContainer>(*this); }
  /// Takes the pointer (presses on its handles reach it through its children).
  core::NodeProperties properties(const core::ToolkitContext& ctx) override;
  /// `Begin` with an item's id hash starts that item's drag (a hash of no item
  /// changes nothing) after writing "(Sort begin message received: node_hash: "
  /// and the hash to standard output; `Target` sets the display position under
  /// the pointer. Other messages are ignored.
  void on_message(const core::Message& m) override;
  /// Nothing more: `on_message` did the work.
  core::EventResponse handle_message(const core::Message& m) override;
  /// Stores the display order, hands the list's address to every node of the
  /// items and returns the scroll container with the flexbox of the items.
  std::optional<std::vector<core::Node>> build_children(const core::BuildContext& ctx) override;
  /// The drag (`SortWidgetState`).
  std::shared_ptr<core::WidgetState> state() const override;
  /// Takes over the predecessor's drag when it is a sortable list.
  void reuse_state(core::Widget& previous) override;
  /// Only while dragging (else `Ignored`): a release submits the reorder message
  /// when there is a target and ends the drag; any other event moves the target
  /// to the display position of the item under the pointer. `Stop` either way.
  /// Ends the program with "Damaged sort container" when the node has lost its
  /// laid-out list.
  core::PointerResult on_pointer(core::EventContext& ctx, const core::PointerEvent& e) override;

  /// The display order for the current drag: the model order, with the dragged
  /// item moved to the target position while a drag has a target.
  std::vector<std::size_t> display_order() const;

  SortDrag drag;
  std::vector<core::Node> items;  ///< model order, each with an id
  /// The display order, shared with the inner flexbox (one writer at a time).
  std::shared_ptr<core::ChildOrder> order = std::make_shared<core::ChildOrder>();
  ReorderCallback on_reorder;
  /// A new preview order asks for a new layout; otherwise only for a repaint.
  bool relayout = true;
  bool reverse = false;         ///< handed to the scroll container
  std::uint8_t cross_align = 0; ///< handed to the flexbox

 private:
  void store_order(std::vector<std::size_t> indices);
};

}  // namespace toolkit::widget
