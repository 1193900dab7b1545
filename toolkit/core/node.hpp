#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "toolkit/core/node_path.hpp"
#include "toolkit/core/units.hpp"

namespace toolkit::draw {
class Painter;
}

namespace toolkit::core {

class Widget;

/// When the frame driver calls a node's `tick`.
struct TickPolicy {
  enum class Kind : std::uint8_t { Never, EveryFrame, Every };
  Kind kind = Kind::Never;
  Duration interval;  ///< `Every` only

  static TickPolicy never() { return {}; }
  static TickPolicy every_frame() { return {Kind::EveryFrame, {}}; }
  static TickPolicy every(Duration d) { return {Kind::Every, d}; }
};

/// How the toolkit treats a node; returned by `Widget::properties`.
struct NodeProperties {
  TickPolicy tick;
  Lu clip_margin_x = 0;  ///< culling widening; negative counts as 0
  Lu clip_margin_y = 0;
  bool request_focus = false;  ///< first such node in pre-order gets keyboard focus
  bool focusable = false;      ///< a press may give it keyboard focus
  bool paints = false;         ///< draw, draw_after_children and draw_overlay are called
  bool paints_children = true;
  bool raise_when_active = true;  ///< redrawn above everything while under an active pointer
  bool frame_hook = false;        ///< `Widget::frame_hook` is called every frame
  bool reports_viewport = false;  ///< the node is a viewport that reports its rectangle
  /// 0 transparent to the pointer; 1 pointer, gesture, wheel and hover; 2 wheel only.
  std::uint8_t pointer_mode = 0;
};

/// Layout record of a node, written by its parent's and its own layout operations.
struct NodeLayout {
  std::optional<LuPair> preferred_override;  ///< raises the preferred size per axis
  std::optional<LuPair> min_override;        ///< raises the minimum size per axis
  std::array<bool, 2> grow{};                ///< per axis
  /// Per axis: 0 start, 1 centre, 2 end; other values centre vertically, end horizontally.
  std::array<std::uint8_t, 2> align{};
  LuPair absolute;  ///< position in the layer
  LuPair relative;  ///< position inside the parent
  LuPair size;
  LuPair measured_min;
};

/// Painter clip state in force when the node was drawn in the main pass.
struct RecordedClip {
  std::uint64_t count = 0;
  std::uint32_t mask = 0;
};

/// Context of a node callback's per-frame update.
struct CallbackContext {
  std::optional<NodeAddress>* focus_request = nullptr;  ///< the layer's focus-request slot
  const NodeLayout* layout = nullptr;
  Duration dt;
};

/// A boxed, cloneable callback attached to a node: updated once per frame after the
/// node's tick step; paint callbacks are also drawn after the widget's `draw`.
class NodeCallback {
 public:
  virtual ~NodeCallback() = default;
  virtual std::unique_ptr<NodeCallback> clone_box() const = 0;
  /// Per-frame update.
  virtual void update(const CallbackContext& ctx) { (void)ctx; }
  /// Drawing, for callbacks in `paint_callbacks`.
  virtual void paint(draw::Painter& painter) const { (void)painter; }
};

/// One element of a layer's tree. A node lives for one frame: the builder creates
/// it, the frame lays it out, routes input to it, draws it and keeps it until the
/// next frame's tree has taken over its widget state. Main thread only.
class Node {
 public:
  /// An empty node with a horizontal flexbox.
  Node();
  /// A node owning `widget`, with default properties and a zeroed layout.
  explicit Node(std::unique_ptr<Widget> widget);
  Node(Node&&) noexcept;
  Node& operator=(Node&&) noexcept;
  ~Node();

  /// `Node::new`: kind 0 horizontal flexbox, 1 vertical flexbox, 2 grid of `count`
  /// columns, 3 grid of `count` rows; any other kind a horizontal flexbox.
  static Node create(int kind, std::uint32_t count = 0);
  /// A node owning a new `W`.
  template <class W, class... Args>
  static Node of(Args&&... args) {
    return Node(std::make_unique<W>(std::forward<Args>(args)...));
  }

  /// Sets `id_hash` to the SipHash-1-3 (zero key) of the id's bytes and 0xFF.
  Node with_id(std::string_view id) &&;
  /// Appends a child.
  Node with_child(Node child) &&;
  /// Appends the child when present.
  Node with_optional_child(std::optional<Node> child) &&;
  /// Sets growth per axis.
  Node with_grow(bool x, bool y) &&;
  /// Deep copy: widget through `clone_box`, callbacks through theirs (in order),
  /// children recursively; properties, address, id hash, build mark and the whole
  /// layout record (with the last frame's positions and sizes) copied. The copy's
  /// recorded clip and tick time start at zero: it has been neither drawn nor ticked.
  Node clone() const;

  std::vector<Node> children;  ///< drawing order; hit testing walks it backwards
  std::vector<std::unique_ptr<NodeCallback>> paint_callbacks;
  std::vector<std::unique_ptr<NodeCallback>> update_callbacks;
  NodeProperties properties;
  std::unique_ptr<Widget> widget;
  NodeAddress address;  ///< written by the rebuild walk
  RecordedClip recorded_clip;
  Duration tick_elapsed;
  std::uint64_t id_hash = 0;  ///< 0: no id
  NodeLayout layout;
  /// 0 the widget is asked for its children again; 1 kept its children; 2 replaced.
  std::uint8_t built = 0;
};

/// Deep copies of `nodes`, in order (`Node::clone` of each): how a stored tree is
/// handed out again (the options of a selector, stored contents of inspectors).
std::vector<Node> clone_nodes(std::span<const Node> nodes);

}  // namespace toolkit::core
