// Per-layer passes of the frame: root creation, rebuild, initial focus, the
// two-axis layout, node timers, placement in the window and the viewport reports.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "support/saturating.hpp"
#include "toolkit/core/application.hpp"
#include "toolkit/core/fatal.hpp"
#include "toolkit/core/tree.hpp"
#include "toolkit/core/widget.hpp"

namespace toolkit::core {

namespace {

// Pre-order list of every node (a node before its children, children in order),
// built with an explicit stack instead of recursion.
std::vector<Node*> pre_order(Node& root) {
  // The pointers go straight into the `children` vectors, so the list holds only while no node
  // gains, loses or moves children.
  std::vector<Node*> out, stack{&root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    // Children are pushed last to first, so the first child is popped next and siblings come out
    // in order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

// Runs one axis of layout over every node that has a widget. `layout_layer` pairs `reverse` with
// `final` false, so parents measure from children already measured, and forward order with `final`
// true, so each parent has its own final size before it sizes its children.
void layout_pass(const ToolkitContext& tk, const std::vector<Node*>& order, bool reverse, int axis, bool final) {
  auto run = [&](Node* n) {
    if (!n->widget) return;
    LayoutCtx ctx{tk, n->layout, std::span<Node>(n->children)};
    n->widget->layout_axis(ctx, axis, final);
  };
  // Reversed pre-order visits every node after all of its descendants.
  if (reverse)
    for (auto it = order.rbegin(); it != order.rend(); ++it) run(*it);
  else
    for (Node* n : order) run(n);
}

// P(f, L): a window fraction turned into a window coordinate.
Lu fraction_to_coord(float f, Lu length) {
  // The fraction is rounded to 1/256 steps before the multiplication: f = 0.5 with a length of
  // 1000 gives s = 128 and 128 * 1000 >> 8 = 500. The product is taken in 64 bits so that a large
  // length cannot overflow it.
  const Lu s = support::saturating_cast<std::int32_t>(std::round(f * 256.0f));  // halves away from zero
  return static_cast<Lu>(static_cast<std::uint32_t>(static_cast<std::uint64_t>((std::int64_t{s} * length) >> 8)));
}

// Length of the part of the span from p to p + s that lies inside 0 to `length`, never below zero:
// p = -10, s = 30, length = 100 gives 20.
std::int64_t visible(Lu p, Lu s, Lu length) {
  return std::max<std::int64_t>(0, std::min<std::int64_t>(length, std::int64_t{p} + s) - std::max<std::int64_t>(p, 0));
}

// The far edge wins when the layer does not fit: size 80 in 100 turns v = 50 into 20, while size
// 120 gives -20 and cuts off the start.
Lu clamp_into(Lu v, Lu size, Lu length) { return std::min(length - size, std::max<Lu>(0, v)); }

}  // namespace

// Addresses start from the layer's identity with an empty path. The later passes are flagged only
// when the build reports true, so the other flags are left as they were.
void Application::build_layer(Layer& layer) {
  if (!layer.root) return;
  NodeAddress address{layer.id(), {}};
  BuildContext ctx{&state_, &toolkit_, address};
  if (assign_addresses_and_build(*layer.root, address, ctx)) {
    layer.flags.relayout = layer.flags.reposition = layer.flags.repaint = layer.flags.redraw = true;
  }
}

// The first requesting node in pre-order wins. The old request is dropped first, so a tree without
// one leaves it empty; the address is copied from the node and must therefore be assigned already.
void Application::find_autofocus(Layer& layer) {
  layer.focus_request.reset();
  if (!layer.root) return;
  for (Node* n : pre_order(*layer.root)) {
    if (n->properties.request_focus) {
      layer.focus_request = n->address;
      return;
    }
  }
}

// Axis 0 is finished before axis 1 starts, so a widget can derive its height from its final width.
void Application::layout_layer(Layer& layer) {
  if (!layer.root || !window_size_) return;
  const auto order = pre_order(*layer.root);
  layout_pass(toolkit_, order, true, 0, false);
  // A window-sized layer replaces the measured root size here, between the two passes: earlier the
  // measuring pass could overwrite it, later the children would already be sized from the old
  // value.
  if (layer.placement == 0) layer.root->layout.size.x = window_size_->x;
  layout_pass(toolkit_, order, false, 0, true);
  layout_pass(toolkit_, order, true, 1, false);
  if (layer.placement == 0) layer.root->layout.size.y = window_size_->y;
  layout_pass(toolkit_, order, false, 1, true);
  layer.flags.repaint = layer.flags.redraw = true;
}

void Application::run_timers(Layer& layer, Duration dt, Platform& platform) {
  if (!layer.root) return;
  for (Node* n : pre_order(*layer.root)) {
    const TickPolicy& policy = n->properties.tick;
    bool tick = false;
    if (policy.kind == TickPolicy::Kind::EveryFrame) {
      tick = true;
    } else if (policy.kind == TickPolicy::Kind::Every) {
      // With an interval of 100 ms and frames of 60 ms, the first frame reaches 60 and does
      // nothing; the second reaches 120, ticks and restarts at 0.
      n->tick_elapsed = n->tick_elapsed.checked_add(dt);
      if (!(n->tick_elapsed < policy.interval)) {
        // The excess is not carried over: the next interval counts from zero.
        n->tick_elapsed = {};
        tick = true;
      }
    }
    if (tick && n->widget) {
      EventContext ctx = make_context(layer, *n, platform);
      n->widget->tick(ctx, dt);
      mark_changed(layer, ctx.changed);
    }
    // The callbacks run for every node, whatever its tick policy and even without a widget, and
    // after the tick, so they see the layout as the tick left it.
    CallbackContext cb{&layer.focus_request, &n->layout, dt};
    for (auto& c : n->paint_callbacks) c->update(cb);
    for (auto& c : n->update_callbacks) c->update(cb);
  }
}

void Application::run_frame_hooks(Layer& layer) {
  if (!layer.root) return;
  for (Node* n : pre_order(*layer.root)) {
    if (!n->properties.frame_hook || !n->widget) continue;
    FrameHookContext ctx{&state_, &n->layout};
    n->widget->frame_hook(ctx);
  }
}

void Application::report_viewports(Layer& layer, std::vector<ViewportRecord>& viewports) {
  if (!layer.root) return;
  for (Node* n : pre_order(*layer.root)) {
    if (!n->properties.reports_viewport || !n->widget) continue;
    ViewportContext ctx{&state_, &resources_, &n->layout, toolkit_.scale, &viewports};
    n->widget->report_viewport(ctx);
  }
}

// Reads the root's final size, so it has to follow `layout_layer`; it then sets the root's
// position, the children's relative positions and last the absolute ones.
void Application::place_layer(Layer& layer) {
  if (!layer.root || !window_size_) return;
  const Lu W = window_size_->x, H = window_size_->y;
  Node& root = *layer.root;
  const Lu w = root.layout.size.x, h = root.layout.size.y;
  // An anchored layer described by a rectangle but not opened from a node takes
  // its anchor from that rectangle.
  if (!layer.anchor && layer.rect && W > 0 && H > 0) {
    // The stored fraction is cut to 1/256 steps: x = 333 in W = 1000 gives 85/256, which
    // `fraction_to_coord` turns back into 332. Once set, the anchor is not derived again here, so
    // it keeps its share of the window when the window size changes.
    const Lu x = lu_from_float(layer.rect->x), y = lu_from_float(layer.rect->y);
    layer.anchor = LayerAnchor{static_cast<float>(std::trunc(std::int64_t{x} * 256.0 / W) / 256.0),
                               static_cast<float>(std::trunc(std::int64_t{y} * 256.0 / H) / 256.0),
                               layer.rect->width, layer.rect->height};
  }
  // Placements 2 to 4 leave this position untouched when the layer has no anchor.
  LuPair& pos = root.layout.relative;
  switch (layer.placement) {
    case 0: pos = {0, 0}; break;
    case 1: pos = {(W - w) >> 1, (H - h) >> 1}; break;
    case 2:
      if (layer.anchor) {
        const auto& a = *layer.anchor;
        const Lu ax = fraction_to_coord(a.fx, W), ay = fraction_to_coord(a.fy, H);
        const Lu bx = ax + a.ox, by = ay + a.oy;
        // Listed by preference: below the anchor (left edges aligned, then right edges), above it
        // likewise, then to its right and to its left, each with tops and then bottoms aligned.
        const LuPair candidates[] = {{ax, by},     {bx - w, by},     {ax, ay - h},     {bx - w, ay - h},
                                     {bx, ay},     {bx, by - h},     {ax - w, ay},     {ax - w, by - h}};
        LuPair best = candidates[0];
        // Starting at -1 accepts the first candidate even if nothing of it is visible, and the
        // strict comparison keeps the earlier one on a tie. In a 1000 x 800 window with an 80 x 20
        // anchor at (900, 100), a 200 x 300 layer scores 30000 at (900, 120) and 60000 at (780,
        // 120), which wins.
        std::int64_t best_score = -1;
        for (const LuPair& c : candidates) {
          const std::int64_t score = visible(c.x, w, W) * visible(c.y, h, H);
          if (score > best_score) {
            best_score = score;
            best = c;
          }
        }
        pos = {clamp_into(best.x, w, W), clamp_into(best.y, h, H)};
      }
      break;
    case 3:
      if (layer.anchor) {
        const auto& a = *layer.anchor;
        // The layer is centred in the window, not on the anchor; only the vertical side depends on
        // the anchor. Above wins a tie: with H = 800, py = 100, a.oy = 20, gap 10 and h = 300, 90
        // units show above and 300 below, so it goes below.
        const Lu x0 = (W - w) >> 1;
        const Lu py = fraction_to_coord(a.fy, H);
        const Lu y1 = py - h - layer.gap, y2 = py + a.oy + layer.gap;
        const std::int64_t s1 = visible(x0, w, W) * visible(y1, h, H);
        const std::int64_t s2 = visible(x0, w, W) * visible(y2, h, H);
        pos = {clamp_into(x0, w, W), clamp_into(s1 < s2 ? y2 : y1, h, H)};
      }
      break;
    case 4:
      if (layer.anchor) {
        const auto& a = *layer.anchor;
        // The fractions count from the window centre, so 0 means the centre itself, and the layer
        // is centred on the resulting point.
        const Lu px = fraction_to_coord(a.fx + 0.5f, W), py = fraction_to_coord(a.fy + 0.5f, H);
        pos = {clamp_into(px - (w >> 1), w, W), clamp_into(py - (h >> 1), h, H)};
      }
      break;
    default: break;
  }
  for (Node* n : pre_order(root)) {
    if (!n->widget) continue;
    LayoutCtx ctx{toolkit_, n->layout, std::span<Node>(n->children)};
    n->widget->place_children(ctx);
  }
  // The root's absolute position is its relative one.
  set_absolute_positions(root, 0, 0);
  layer.flags.repaint = layer.flags.redraw = true;
}

}  // namespace toolkit::core
