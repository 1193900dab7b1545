#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/core/context.hpp"
#include "toolkit/core/node.hpp"

namespace toolkit::core {

class Layer;

/// A node predicate of the hit test.
using NodePredicate = bool (*)(const Node&);
/// Focus target: focusable with pointer mode 1.
bool is_focus_target(const Node& n);
/// Pointer target: pointer mode 1.
bool is_pointer_target(const Node& n);
/// Wheel target: pointer mode other than 0.
bool is_wheel_target(const Node& n);

/// Sets `node.layout.absolute` to (x, y) plus its relative position, and the same
/// for every descendant from its parent's new absolute position. The root is
/// called with (0, 0).
void set_absolute_positions(Node& node, Lu x, Lu y);

/// The deepest node under (x, y) (layer logical units, edges inclusive) that the
/// predicate accepts, as a path extended from `path` (the caller's buffer, normally
/// the empty root path). Later siblings are tried first; a parent whose widget
/// intercepts the point takes the hit for an accepted child. None on a miss.
std::optional<NodePath> find_node_at(const Node& node, Lu x, Lu y, NodePredicate pred, NodePath& path);

/// The chain of nodes from `root` to the node at `path`; empty when an index is
/// out of range. The root's chain is just the root.
std::vector<Node*> resolve_chain(Node& root, const NodePath& path);

/// The layer and chain of an address; none when no live layer has the address's
/// layer identity, the layer has no tree, or the path leaves the tree.
struct ResolvedAddress {
  Layer* layer = nullptr;
  std::vector<Node*> chain;
};
std::optional<ResolvedAddress> resolve_address(std::span<Layer> layers, const NodeAddress& address);

/// The per-frame walk over one layer's tree: writes every node's address, asks
/// nodes whose `built` mark is 0 for new children, refreshes the new subtrees'
/// properties and carries widget state from the old nodes to the new ones by
/// position (`reuse_state` where the id hashes match), each new widget before it
/// builds its own children, and stops at depth 32. True when any node was built.
/// `address` starts as (layer id, empty path) and is restored on return.
bool assign_addresses_and_build(Node& node, NodeAddress& address, const BuildContext& ctx);
/// Asks every widget of a freshly built subtree for its properties.
void refresh_properties(Node& node, NodeAddress& address, const ToolkitContext& tk);
/// Hands the old widgets to the new ones at the same positions (`reuse_state`)
/// where the id hashes match; recurses over the children by index.
void carry_state(Node& old_node, Node& new_node);

/// Drag state of a sortable list.
struct SortDragState {
  bool active = false;
  std::size_t dragged = 0;
  std::size_t hovered = 0;
};
/// Item indices in display order: 0 … count − 1, with the dragged index moved to
/// the hovered position while an active drag has them differ. Indices outside the
/// list leave the order unchanged.
std::vector<std::size_t> sort_display_order(const std::optional<SortDragState>& drag, std::size_t count);

}  // namespace toolkit::core
