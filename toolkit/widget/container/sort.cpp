/*
 * Keeps the items in model order and expresses a drag only as a permutation: a preview step writes
 * a new index list into the `order` object that the inner flexbox also holds, so no node is moved.
 * A `Begin` message sets the dragged index; `on_pointer` turns the pointer's place into a target
 * position and, on release, into a reorder message. Since builds make new widgets, `drag` travels
 * through `reuse_state`, which has to run before `build_children` reads it.
 */
#include "toolkit/widget/container/sort.hpp"

#include <string>

#include "toolkit/core/diagnostics.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/tree.hpp"
#include "toolkit/widget/container/scroll.hpp"

namespace toolkit::widget {

using core::PointerResult;

namespace {

// Offers `value` to the widget of `node` and of each descendant as if it were their predecessor.
// This relies on `reuse_state` testing the type it is given, so that widgets with no use for an
// address leave it alone.
void hand_address(core::Node& node, core::Widget& value) {
  if (node.widget) node.widget->reuse_state(value);
  for (core::Node& c : node.children) hand_address(c, value);
}

// Both edges count as inside, so a point on the border of two touching items is in both. The far
// edge is summed in 64 bits so that position plus size cannot overflow.
bool contains(const core::NodeLayout& l, core::Lu x, core::Lu y) {
  return x >= l.absolute.x && std::int64_t{x} <= std::int64_t{l.absolute.x} + l.size.x && y >= l.absolute.y &&
         std::int64_t{y} <= std::int64_t{l.absolute.y} + l.size.y;
}

}  // namespace

SortContainer::SortContainer(const SortContainer& other)
    : drag(other.drag),
      items(core::clone_nodes(other.items)),
      order(other.order),
      on_reorder(other.on_reorder),
      relayout(other.relayout),
      reverse(other.reverse),
      cross_align(other.cross_align) {}

SortContainer& SortContainer::operator=(const SortContainer& other) {
  if (this != &other) *this = SortContainer(other);
  return *this;
}

core::NodeProperties SortContainer::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.pointer_mode = 1;
  return p;
}

// Entry p is the model index of the item shown at position p: with four items and index 0 dragged
// to target 2, the result is 1, 2, 0, 3.
std::vector<std::size_t> SortContainer::display_order() const {
  std::optional<core::SortDragState> state;
  if (drag.dragging && drag.has_target) state = core::SortDragState{true, drag.drag_index, drag.target_index};
  return core::sort_display_order(state, items.size());
}

void SortContainer::store_order(std::vector<std::size_t> indices) {
  if (order->writing) core::fatal("already borrowed: child order");
  order->indices = std::move(indices);
}

void SortContainer::on_message(const core::Message& m) {
  const auto* s = core::message_value<SortMessage>(m);
  if (s == nullptr) return;
  if (s->tag == SortMessage::Tag::Begin) {
    core::print_line(core::Stream::Out, "(Sort begin message received: node_hash: " + std::to_string(s->value));
    // Cleared before the search, so a hash that matches no item leaves no drag running; among
    // equal hashes the first item wins.
    drag.dragging = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].id_hash != s->value) continue;
      drag.dragging = true;
      drag.drag_index = i;
      drag.drag_hash = s->value;
      break;
    }
  } else if (s->tag == SortMessage::Tag::Target) {
    drag.has_target = true;
    drag.target_index = static_cast<std::size_t>(s->value);
  }
}

core::EventResponse SortContainer::handle_message(const core::Message& m) {
  (void)m;
  return {};
}

std::optional<std::vector<core::Node>> SortContainer::build_children(const core::BuildContext& ctx) {
  // The flexbox gets its children in model order with this list beside them; `on_pointer` counts
  // on that when it uses a child's index as a model index.
  store_order(display_order());
  std::vector<core::Node> shown = core::clone_nodes(items);
  SortContainerAddress address(ctx.address);
  for (core::Node& item : shown) hand_address(item, address);

  auto list = std::make_unique<core::Flexbox>(std::uint8_t{1});
  list->order = order;
  list->cross_align = cross_align;
  core::Node list_node(std::move(list));
  list_node.children = std::move(shown);
  list_node.layout.grow = {true, false};

  auto scroll = std::make_unique<ScrollContainer>(std::uint8_t{1}, reverse);
  scroll->fade = 20 * core::kLuPixel;
  scroll->fade_second = 10 * core::kLuPixel;
  scroll->drag_lock = DragLock{drag.dragging ? 1u : 0u, drag.drag_index};
  core::Node scroll_node = core::Node(std::move(scroll)).with_child(std::move(list_node)).with_grow(true, true);

  std::vector<core::Node> out;
  out.push_back(std::move(scroll_node));
  return out;
}

std::shared_ptr<core::WidgetState> SortContainer::state() const { return std::make_shared<SortWidgetState>(drag); }

void SortContainer::reuse_state(core::Widget& previous) {
  if (const auto* old = dynamic_cast<const SortContainer*>(&previous)) drag = old->drag;
}

PointerResult SortContainer::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (!drag.dragging) return PointerResult::Ignored;
  // The laid-out list: scroll container, then the flexbox of the items.
  if (ctx.children.empty() || ctx.children[0].children.empty()) core::fatal("Damaged sort container");
  core::Node& scroll = ctx.children[0];
  core::Node& list = scroll.children[0];
  if (e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up)) {
    if (on_reorder && *on_reorder && drag.has_target) {
      // Runs before the flags are cleared, since both numbers come from `drag`. A target at the
      // starting place still calls it, with equal numbers such as (1, 1).
      if (auto m = (*on_reorder)(drag.drag_index, drag.target_index))
        ctx.submit(core::EventResponse::message(std::move(m)));
    }
    drag.dragging = false;
    drag.has_target = false;
    // The list shows the model order again (the owner's next build shows the
    // moved item where it went) and may scroll by dragging again.
    store_order(display_order());
    // The built scroll container holds its own copy of the lock, so ending the drag in `drag`
    // alone would leave it locked until a rebuild.
    if (auto* s = dynamic_cast<ScrollContainer*>(scroll.widget.get())) s->drag_lock = {};
    ctx.changed.relayout = true;
    return PointerResult::Stop;
  }
  const std::vector<std::size_t> shown = display_order();
  // Inverts the display order: 1, 2, 0, 3 becomes 2, 0, 1, 3, so model item 0 is found at position
  // 2.
  std::vector<std::size_t> position_of(shown.size());
  for (std::size_t p = 0; p < shown.size(); ++p) position_of[shown[p]] = p;
  const core::Lu x = core::lu_from_float(e.input.x), y = core::lu_from_float(e.input.y);
  const std::size_t n = std::min(list.children.size(), position_of.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!contains(list.children[i].layout, x, y)) continue;
    const std::size_t target = position_of[i];
    // Once the preview has put the dragged item under the pointer, its position equals the target,
    // and further moves over it cost no new layout.
    if (!drag.has_target || drag.target_index != target) {
      drag.has_target = true;
      drag.target_index = target;
      store_order(display_order());
      if (relayout) ctx.changed.relayout = true;
      else ctx.changed.repaint = true;
    }
    break;
  }
  return PointerResult::Stop;
}

}  // namespace toolkit::widget
