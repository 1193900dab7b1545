/*
 * Turns layers into shape recordings and keeps them current from frame to frame. On a repaint, the
 * layer's scratch buffer is moved into a painter, filled from the node tree, checked, given a clip
 * page and handed to the animation upkeep; the animation then advances whether or not there was a
 * repaint. The overlay pass makes a second recording per layer and swaps it in when its shapes
 * differ. It relies on the clip state recorded on the nodes and on the layer's current clip page,
 * so it belongs after painting.
 */
#include "toolkit/draw/layer_painter.hpp"

#include <utility>

#include "toolkit/core/resources/database.hpp"
#include "toolkit/core/resources/text_resources.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/draw/text_drawer.hpp"
#include "toolkit/draw/tree_draw.hpp"

namespace toolkit::draw {

namespace {

// Copied again at each paint, so a change to the layer's animation values takes effect at its next
// repaint.
void apply_settings(LayerShapes& shapes, const core::Layer& layer) {
  shapes.settings.fade_in = layer.animation.fade_in;
  shapes.settings.fade_out = layer.animation.fade_out;
  shapes.settings.change = layer.animation.change;
  shapes.settings.animate_structural = layer.animation.enabled;
}

// Returns a pointer into the span, which overlay_pass turns back into an index, or null when no
// layer has the id.
core::Layer* find_layer(std::span<core::Layer> layers, std::uint64_t id) {
  for (core::Layer& l : layers) {
    if (l.id() == id) return &l;
  }
  return nullptr;
}

// A text drawer over the resource database's fonts and text atlas, when text is
// set up there.
std::optional<FontTextDrawer> database_text(const core::ToolkitContext& tk) {
  // Text must be known to exist before text() is dereferenced on the next line.
  if (tk.resources == nullptr || !tk.resources->has_text()) return std::nullopt;
  core::resources::TextResources& text = *tk.resources->text();
  return FontTextDrawer(text.fonts(), text.text_atlas());
}

}  // namespace

LayerShapes& layer_shapes(core::Layer& layer) {
  if (!layer.graphics) layer.graphics = std::make_unique<LayerShapes>();
  auto* shapes = dynamic_cast<LayerShapes*>(layer.graphics.get());
  if (!shapes) core::fatal("Layer graphics of another kind");
  return *shapes;
}

const LayerShapes* find_layer_shapes(const core::Layer& layer) {
  // The cast yields null for missing graphics and for graphics of another kind, so unlike
  // layer_shapes this neither creates state nor ends the program.
  return dynamic_cast<const LayerShapes*>(layer.graphics.get());
}

void paint_layer(core::Layer& layer, const core::ToolkitContext& toolkit, const core::PaintPass& pass,
                 const TextDrawer* text) {
  LayerShapes& shapes = layer_shapes(layer);
  apply_settings(shapes, layer);
  // The exchange leaves an empty buffer behind, so the painter is the sole owner of the recording
  // until take_buffer.
  Painter painter(std::exchange(shapes.scratch, ShapeBuffer{}), toolkit);
  painter.set_text_drawer(text);
  if (layer.root) {
    core::Node& root = *layer.root;
    // The backdrop dims everything below the layer: the whole window, not the
    // root's own box (a centred modal is smaller than the window).
    if (layer.backdrop && !root.children.empty()) {
      const core::Rgba8 c = *layer.backdrop;
      // Recorded ahead of the tree, so the backdrop's shape precedes all the shapes of the nodes.
      painter.rect(0, 0, pass.window.x, pass.window.y, BoxStyle{rgba(c.r, c.g, c.b, c.a), 0, 0, 0, 0, 0});
    }
    paint_tree(painter, root, pass.focus_target);
  }
  ShapeBuffer recording = painter.take_buffer();
  // Shape i and identity i belong together by position alone, so a drawing path that fills one
  // list and not the other would pair the rest wrongly.
  if (recording.identities.size() != recording.shapes.size()) core::fatal("Missing shape identities");
  if (recording.shapes.size() >= 0xFFFFFFFFu) core::fatal("Too many shapes");
  assign_clip_page(shapes, recording);
  after_paint(shapes, recording, pass.rebuilt, pass.relaid_out);
}

// Works in three stages: redraw hovered and captured nodes into a buffer per layer, append the
// widgets' own overlay shapes, then compare with the stored overlay. A layer without a tree ends
// up with an empty buffer, which clears any overlay it had before.
void overlay_pass(std::span<core::Layer> layers, const core::ToolkitContext& toolkit,
                  const core::InteractionState& input, const TextDrawer* text) {
  std::vector<ShapeBuffer> overlays(layers.size());
  // Valid only for pointers into this span, which is what find_layer returns.
  auto index_of = [&](const core::Layer* l) { return static_cast<std::size_t>(l - layers.data()); };
  auto focus_in = [&](const core::Layer& l) -> std::optional<core::NodePath> {
    if (input.focused && input.focused->layer == l.id()) return input.focused->path;
    return std::nullopt;
  };
  auto raise = [&](const core::NodeAddress& address, int active) {
    core::Layer* l = find_layer(layers, address.layer);
    // An address can name a layer that is gone or has no tree; it is then ignored.
    if (!l || !l->root) return;
    ShapeBuffer& b = overlays[index_of(l)];
    // The buffer is moved in and the result moved back, so several raises on one layer pass
    // through the same recording.
    b = draw_subtree_at(std::move(b), toolkit, *l->root, address.path, active, focus_in(*l), text);
  };

  if (input.hovered) raise(*input.hovered, 1);
  for (const core::TrackTarget& t : input.captures) {
    if (t.state != core::TargetState::None) raise(t.address, 2);
  }

  for (std::size_t i = 0; i < layers.size(); ++i) {
    core::Layer& l = layers[i];
    if (!l.root) continue;
    const std::optional<core::NodePath> focus = focus_in(l);
    Painter painter(std::move(overlays[i]), toolkit);
    painter.set_text_drawer(text);
    // Pre-order over every node, whatever its `paints_children`.
    std::vector<const core::Node*> stack{&*l.root};
    while (!stack.empty()) {
      const core::Node& node = *stack.back();
      // Children are pushed last to first so that the first is popped first: with children B and
      // C, B and its whole subtree come before C.
      stack.pop_back();
      if (node.properties.paints && node.widget) {
        painter.set_target(focus && node.address.path == *focus);
        painter.set_current_node(node_box(node), node.children.data(), node.children.size());
        // Restarts the identity at this node's own hash and index 0, so its overlay identities
        // don't depend on how many shapes other nodes drew.
        painter.reset_scopes(node.id_hash);
        // The overlay shapes take the mask recorded for the node, since the walk itself pushes no
        // clips.
        painter.restore_clip_state(node.recorded_clip.count, node.recorded_clip.mask);
        node.widget->draw_overlay(painter);
      }
      for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(&*it);
    }
    overlays[i] = painter.take_buffer();
    // The clip masks already copied into the shapes survive this; they refer to the layer's clip
    // page, set below, and not to records of the overlay.
    overlays[i].clear_clip_state();
    overlays[i].strip_draw_events();
  }

  for (std::size_t i = 0; i < layers.size(); ++i) {
    ShapeBuffer& b = overlays[i];
    if (!b.draw_events.empty()) core::fatal("Overlay shapes cannot contain draw events");
    if (b.clip_count != 0) core::fatal("Overlay shapes cannot contain clip rects");
    core::Layer& l = layers[i];
    LayerShapes& shapes = layer_shapes(l);
    for (Shape& s : b.shapes) {
      if (shapes.current_page) {
        s.clip_bank = static_cast<std::uint32_t>(*shapes.current_page);
      } else {
        s.clip_bank = 0;
        // Without a page there are no rectangles for the mask bits to select, so the shape is left
        // unclipped.
        s.clip_bitmask = 0;
      }
    }
    // Compared after the clip fields are set, because the stored shapes went through the same
    // step. On a match the flags stay untouched and the layer needs no redraw on this account.
    if (b.shapes == shapes.overlay.shapes) continue;
    shapes.overlay = std::move(b);
    shapes.upload.overlay_dirty = true;
    l.flags.overlay_dirty = true;
    l.flags.redraw = true;
  }
}

core::LayerPainter::Outcome ShapeLayerPainter::paint(core::Layer& layer, const core::ToolkitContext& tk,
                                                     const core::PaintPass& pass) {
  // Kept in a local because text may point into it; it has to outlive the paint_layer call.
  const std::optional<FontTextDrawer> fallback = text_ ? std::nullopt : database_text(tk);
  const TextDrawer* text = text_ ? text_ : (fallback ? &*fallback : nullptr);
  if (pass.repaint) paint_layer(layer, tk, pass, text);
  LayerShapes& shapes = layer_shapes(layer);
  const AdvanceResult r = advance(shapes, pass.dt, pass.dt);
  return Outcome{r.changed, r.settled, r.track_count > 0};
}

bool ShapeLayerPainter::has_animation(const core::Layer& layer) const {
  const LayerShapes* shapes = find_layer_shapes(layer);
  return shapes && !shapes->tracks.empty();
}

void ShapeLayerPainter::overlay_pass(std::span<core::Layer> layers, const core::ToolkitContext& tk,
                                     const core::InteractionState& input) {
  const std::optional<FontTextDrawer> fallback = text_ ? std::nullopt : database_text(tk);
  // The qualifier selects the free function; the bare name would find this member instead.
  draw::overlay_pass(layers, tk, input, text_ ? text_ : (fallback ? &*fallback : nullptr));
}

// Hooks run on the presented shapes, not on the latest recording, and receive the shape their
// event refers to. Layers that have no shape state are passed over without creating it.
void ShapeLayerPainter::draw_event_hooks(std::span<core::Layer> layers, core::AppState& state,
                                         float scale) {
  for (core::Layer& l : layers) {
    LayerShapes* shapes = dynamic_cast<LayerShapes*>(l.graphics.get());
    if (!shapes) continue;
    for (DrawEvent& e : shapes->presented.draw_events) {
      // Checked before the callback is looked at, so a bad index ends the program even for an
      // event without one.
      if (e.shape_index >= shapes->presented.shapes.size()) core::fatal("Draw event outside the shapes");
      if (e.callback) e.callback->frame_hook(state, shapes->presented.shapes[e.shape_index], scale);
    }
  }
}

}  // namespace toolkit::draw
