/*
 * Finds nodes by point or by address and runs the build walk that replaces children while keeping
 * widget state. Hit testing reads absolute positions, so set_absolute_positions has to run after a
 * layout change and before find_node_at. A path is a list of child indices, pushed on the way down
 * and popped on the way back, and its capacity also limits how deep the walks go. Paths and node
 * pointers describe the tree as it stood, so a rebuild can make them stale.
 */
#include "toolkit/core/tree.hpp"

#include "toolkit/core/layer.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::core {

bool is_focus_target(const Node& n) { return n.properties.focusable && n.properties.pointer_mode == 1; }
bool is_pointer_target(const Node& n) { return n.properties.pointer_mode == 1; }
bool is_wheel_target(const Node& n) { return n.properties.pointer_mode != 0; }

void set_absolute_positions(Node& node, Lu x, Lu y) {
  node.layout.absolute = {x + node.layout.relative.x, y + node.layout.relative.y};
  for (Node& c : node.children) set_absolute_positions(c, node.layout.absolute.x, node.layout.absolute.y);
}

// The given node itself is not tested, only its descendants. A miss leaves the buffer as it was,
// while a hit leaves it extended, so start each search with a fresh path.
std::optional<NodePath> find_node_at(const Node& node, Lu x, Lu y, NodePredicate pred, NodePath& path) {
  for (std::size_t k = node.children.size(); k-- > 0;) {
    const Node& child = node.children[k];
    const NodeLayout& l = child.layout;
    // Skipping a child skips its subtree, so descendants that stick out of its box cannot be hit
    // there. On an edge shared by two siblings the later one wins.
    if (x < l.absolute.x || x > l.absolute.x + l.size.x || y < l.absolute.y || y > l.absolute.y + l.size.y) continue;
    // A full path records nothing for this level and removes nothing for it.
    const bool pushed = !path.is_full();
    if (pushed) path.push(static_cast<std::uint16_t>(k));
    // Removing the child's index makes the path name the parent, which is returned without being
    // put to the predicate.
    if (node.widget && node.widget->intercepts_pointer(x, y, node.layout) && pred(child)) {
      if (pushed) path.pop();
      return path;
    }
    // The subtree goes before the child itself, so the deepest match wins. If neither accepts, the
    // loop goes on to earlier siblings lying under the same point.
    if (auto found = find_node_at(child, x, y, pred, path)) return found;
    if (pred(child)) return path;
    if (pushed) path.pop();
  }
  return std::nullopt;
}

// Path {2, 0} yields three pointers: root, its child 2, and that child's child 0. They point into
// the children vectors and last only until one of those is replaced or resized.
std::vector<Node*> resolve_chain(Node& root, const NodePath& path) {
  std::vector<Node*> chain;
  chain.reserve(path.count + 1);
  chain.push_back(&root);
  Node* at = &root;
  for (std::uint16_t i : path.view()) {
    if (i >= at->children.size()) return {};
    at = &at->children[i];
    chain.push_back(at);
  }
  return chain;
}

std::optional<ResolvedAddress> resolve_address(std::span<Layer> layers, const NodeAddress& address) {
  for (Layer& layer : layers) {
    if (layer.id() != address.layer) continue;
    if (!layer.root) return std::nullopt;
    auto chain = resolve_chain(*layer.root, address.path);
    if (chain.empty()) return std::nullopt;
    return ResolvedAddress{&layer, std::move(chain)};
  }
  return std::nullopt;
}

namespace {
void store_properties(Node& n, const ToolkitContext& tk) {
  if (n.widget) n.properties = n.widget->properties(tk);
}
}  // namespace

// The address serves here as a depth counter: at a full path the children still get properties,
// but nothing below them does.
void refresh_properties(Node& node, NodeAddress& address, const ToolkitContext& tk) {
  store_properties(node, tk);
  if (address.path.is_full()) {
    for (Node& c : node.children) store_properties(c, tk);
    return;
  }
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    address.path.push(static_cast<std::uint16_t>(i));
    refresh_properties(node.children[i], address, tk);
    address.path.pop();
  }
}

namespace {

// `previous` is the node that stood at this place in the previous frame when
// `node` is a new one (null for a node kept from that frame). The new widget takes
// its predecessor's state first, so that it builds its own children from that
// state; its children are then matched against the predecessor's, place by place.
bool build_walk(Node& node, NodeAddress& address, const BuildContext& ctx, Node* previous) {
  node.address = address;
  if (previous && previous->id_hash == node.id_hash && previous->widget && node.widget)
    node.widget->reuse_state(*previous->widget);
  auto previous_child = [](std::vector<Node>* list, std::size_t i) {
    return list && i < list->size() ? &(*list)[i] : nullptr;
  };
  std::vector<Node>* before = previous ? &previous->children : nullptr;
  // An already built node keeps its children, but the walk goes on below it to reach descendants
  // whose mark is still 0.
  if (node.built != 0) {
    if (address.path.is_full()) return false;
    bool any = false;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      address.path.push(static_cast<std::uint16_t>(i));
      // The non-short-circuiting |= matters: with || the siblings after the first built one would
      // not be walked.
      any |= build_walk(node.children[i], address, ctx, previous_child(before, i));
      address.path.pop();
    }
    return any;
  }
  BuildContext here = ctx;
  here.address = address;
  std::optional<std::vector<Node>> old_children;
  if (auto fresh = node.widget ? node.widget->build_children(here) : std::nullopt) {
    // The old children are moved to a local that outlives the loops below, because before may
    // point into it while their state is handed over.
    old_children = std::move(node.children);
    node.children = std::move(*fresh);
    node.built = 2;
    // A kept node's own former children are its predecessors.
    if (!before) before = &*old_children;
  } else {
    node.built = 1;
  }
  static const ToolkitContext kDefaultToolkit{};
  const ToolkitContext& tk = ctx.toolkit ? *ctx.toolkit : kDefaultToolkit;
  if (!address.path.is_full()) {
    // A separate pass, so that the whole new subtree has its properties before the first child
    // builds.
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      address.path.push(static_cast<std::uint16_t>(i));
      refresh_properties(node.children[i], address, tk);
      address.path.pop();
    }
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      address.path.push(static_cast<std::uint16_t>(i));
      build_walk(node.children[i], address, ctx, previous_child(before, i));
      address.path.pop();
    }
  } else {
    // At full depth the children are neither addressed nor built, so carry_state hands over their
    // state in place of the walk.
    for (Node& c : node.children) store_properties(c, tk);
    if (before) {
      const std::size_t n = std::min(before->size(), node.children.size());
      for (std::size_t i = 0; i < n; ++i) carry_state((*before)[i], node.children[i]);
    }
  }
  return true;
}

}  // namespace

bool assign_addresses_and_build(Node& node, NodeAddress& address, const BuildContext& ctx) {
  return build_walk(node, address, ctx, nullptr);
}

void carry_state(Node& old_node, Node& new_node) {
  // A hash mismatch skips only this pair; their children are still compared.
  if (old_node.id_hash == new_node.id_hash && old_node.widget && new_node.widget)
    new_node.widget->reuse_state(*old_node.widget);
  const std::size_t n = std::min(old_node.children.size(), new_node.children.size());
  for (std::size_t i = 0; i < n; ++i) carry_state(old_node.children[i], new_node.children[i]);
}

std::vector<std::size_t> sort_display_order(const std::optional<SortDragState>& drag, std::size_t count) {
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  if (drag && drag->active && drag->dragged != drag->hovered && drag->dragged < count && drag->hovered < count) {
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(drag->dragged));
    // The hovered index counts positions after the removal: with four items, dragging 0 to 2 gives
    // 1, 2, 0, 3. The shortened list has count − 1 items, so a hovered index below count is a
    // valid insertion point.
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(drag->hovered), drag->dragged);
  }
  return order;
}

}  // namespace toolkit::core
