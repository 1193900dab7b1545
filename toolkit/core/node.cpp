/*
 * Constructs, chains and deep-copies the nodes of the widget tree. The `with_` methods change a
 * temporary node and move it on, so a whole tree can be written as one expression, with each
 * finished child moved into its parent.
 */
#include "toolkit/core/node.hpp"

#include "support/siphash.hpp"
#include "toolkit/core/layout.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::core {

Node::Node() : Node(std::make_unique<Flexbox>(0)) {}
Node::Node(std::unique_ptr<Widget> w) : widget(std::move(w)) {}
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

Node Node::create(int kind, std::uint32_t count) {
  // `count` matters only to the two grids; every kind other than 1 to 3 gives a row.
  switch (kind) {
    case 1: return Node(std::make_unique<Flexbox>(1));
    case 2: return Node(std::make_unique<Grid>(count, 0));
    case 3: return Node(std::make_unique<Grid>(count, 1));
    default: return Node(std::make_unique<Flexbox>(0));
  }
}

Node Node::with_id(std::string_view id) && {
  id_hash = support::hash_str_id(id);
  return std::move(*this);
}

Node Node::with_child(Node child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}

Node Node::with_optional_child(std::optional<Node> child) && {
  if (child) children.push_back(std::move(*child));
  return std::move(*this);
}

Node Node::with_grow(bool x, bool y) && {
  layout.grow = {x, y};
  return std::move(*this);
}

// Copies the subtree recursively, with widgets and callbacks cloned so that the copy owns its own.
// The address is kept, but `tick_elapsed` is not carried over, so an interval timer does not
// continue from the source's elapsed time.
Node Node::clone() const {
  Node n(widget ? widget->clone_box() : nullptr);
  n.children.reserve(children.size());
  for (const Node& c : children) n.children.push_back(c.clone());
  for (const auto& cb : paint_callbacks) n.paint_callbacks.push_back(cb->clone_box());
  for (const auto& cb : update_callbacks) n.update_callbacks.push_back(cb->clone_box());
  n.properties = properties;
  n.address = address;
  n.id_hash = id_hash;
  n.layout = layout;
  n.built = built;
  return n;
}

std::vector<Node> clone_nodes(std::span<const Node> nodes) {
  std::vector<Node> out;
  out.reserve(nodes.size());
  for (const Node& n : nodes) out.push_back(n.clone());
  return out;
}

}  // namespace toolkit::core
