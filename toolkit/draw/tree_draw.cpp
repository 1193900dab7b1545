#include "toolkit/draw/tree_draw.hpp"

#include <vector>

#include "toolkit/core/widget.hpp"
#include "toolkit/draw/inline_stack.hpp"

namespace toolkit::draw {

namespace {

enum class Step : std::uint8_t { Enter, PopClip, Exit };

struct Entry {
  Step step = Step::Enter;
  const core::Node* node = nullptr;
};

bool is_focus(const core::Node& node, const std::optional<core::NodePath>& focus) {
  return focus && node.address.path == *focus;
}

// Shared by the main pass and the subtree redraw. `record_clips` writes each drawn
// node's clip state for the overlay pass (main pass only); `target`/`active` give
// the one node that receives a non-zero active value.
void walk(Painter& painter, const core::Node& start, const std::optional<core::NodePath>& focus,
          bool record_clips, const core::Node* target, int active) {
  InlineStack<Entry, 32> stack;
  stack.push(Entry{Step::Enter, &start});
  while (!stack.empty()) {
    const Entry e = stack.pop();
    const core::Node& node = *e.node;
    const core::NodeProperties& props = node.properties;
    switch (e.step) {
      case Step::Enter: {
        const NodeBox box = node_box(node);
        if (!painter.is_visible(box, props.clip_margin_x, props.clip_margin_y)) break;
        painter.set_target(is_focus(node, focus));
        painter.set_current_node(box, node.children.data(), node.children.size());
        if (node.id_hash != 0) painter.enter_scope(node.id_hash);
        stack.push(Entry{Step::Exit, &node});
        if (record_clips) {
          // Recorded before the widget draws: a redraw of the node that starts
          // from here pushes the clips the widget pushes inside its own drawing
          // (a text field clips its text to its padding) as the same records,
          // with the same mask bits, as this pass did. Recorded after, they
          // would take the numbers of the records that followed, which clip
          // other nodes, and the redrawn text would vanish.
          auto& mutable_node = const_cast<core::Node&>(node);
          mutable_node.recorded_clip.count = painter.buffer().clip_count;
          mutable_node.recorded_clip.mask = painter.buffer().clip_bitmask;
        }
        if (props.paints && node.widget) node.widget->draw(painter, &node == target ? active : 0);
        if (!node.paint_callbacks.empty()) {
          // Callback shapes get a scope of their own so that they never shift the
          // identities of the widget's shapes.
          painter.enter_scope(node.id_hash + 1);
          for (const auto& cb : node.paint_callbacks) cb->paint(painter);
          painter.leave_scope(node.id_hash + 1);
        }
        if (node.widget) {
          if (const auto clip = node.widget->clip_rect(painter)) {
            if (painter.push_clip(*clip, props.clip_margin_x, props.clip_margin_y)) {
              stack.push(Entry{Step::PopClip, &node});
            }
          }
        }
        if (props.paints_children) {
          for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
            stack.push(Entry{Step::Enter, &*it});
          }
        }
        break;
      }
      case Step::Exit: {
        const NodeBox box = node_box(node);
        if (props.paints && node.widget &&
            painter.is_visible(box, props.clip_margin_x, props.clip_margin_y)) {
          painter.set_target(is_focus(node, focus));
          painter.set_current_node(box, node.children.data(), node.children.size());
          node.widget->draw_after_children(painter, 0);
        }
        if (node.id_hash != 0) painter.leave_scope(node.id_hash);
        break;
      }
      case Step::PopClip:
        painter.pop_clip();
        break;
    }
  }
}

}  // namespace

NodeBox node_box(const core::Node& node) {
  return NodeBox{node.layout.absolute.x, node.layout.absolute.y, node.layout.size.x,
                 node.layout.size.y};
}

void paint_tree(Painter& painter, core::Node& root, const std::optional<core::NodePath>& focus) {
  walk(painter, root, focus, true, nullptr, 0);
}

ShapeBuffer draw_subtree_at(ShapeBuffer buffer, const core::ToolkitContext& toolkit,
                            const core::Node& root, const core::NodePath& path, int active,
                            const std::optional<core::NodePath>& focus,
                            const TextDrawer* text) {
  std::vector<const core::Node*> chain{&root};
  for (const std::uint16_t index : path.view()) {
    if (index >= chain.back()->children.size()) return buffer;
    chain.push_back(&chain.back()->children[index]);
  }
  const core::Node& target = *chain.back();
  const core::NodeProperties& tp = target.properties;
  if (!tp.paints || tp.pointer_mode == 0 || !tp.raise_when_active) return buffer;

  Painter painter(std::move(buffer), toolkit);
  painter.set_text_drawer(text);
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    const core::Node& ancestor = *chain[i];
    painter.set_current_node(node_box(ancestor), ancestor.children.data(),
                             ancestor.children.size());
    if (!ancestor.widget) continue;
    if (const auto clip = ancestor.widget->clip_rect(painter)) {
      painter.push_clip(*clip, ancestor.properties.clip_margin_x, ancestor.properties.clip_margin_y);
    }
  }
  // The target's shapes get the clipping they had in the main pass.
  painter.restore_clip_state(target.recorded_clip.count, target.recorded_clip.mask);
  walk(painter, target, focus, false, &target, active);
  ShapeBuffer out = painter.take_buffer();
  out.clear_clip_state();
  out.strip_draw_events();
  return out;
}

}  // namespace toolkit::draw
