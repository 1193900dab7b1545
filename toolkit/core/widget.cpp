/*
 * Supplies the default size and placement rules for a node that stacks its children in one padded
 * box. Layout runs per axis in two passes: measuring derives the box from the largest child, then
 * sizing fits the children into the length the box ended up with. Placement comes last, since it
 * aligns by those final sizes. Children must be measured before their parent, which reads their
 * measured minimum.
 */
#include "toolkit/core/widget.hpp"

#include <algorithm>
#include <limits>

namespace toolkit::core {

void ViewportContext::report(std::uint64_t panel) const {
  if (!layout || !viewports) return;
  auto end = [](Lu start, Lu length) {
    // Added in 64 bits so that a sum beyond the range of Lu saturates instead of wrapping.
    const std::int64_t v = std::int64_t{start} + length;
    return static_cast<Lu>(std::clamp<std::int64_t>(v, std::numeric_limits<Lu>::min(), std::numeric_limits<Lu>::max()));
  };
  ViewportRecord r;
  r.left = layout->absolute.x;
  r.top = layout->absolute.y;
  r.right = end(layout->absolute.x, layout->size.x);
  r.bottom = end(layout->absolute.y, layout->size.y);
  r.panel = panel;
  r.scale = scale;
  viewports->push_back(r);
}

EventResponse Widget::handle_message(const Message& m) {
  (void)m;
  return {};
}

void Widget::layout_axis(LayoutCtx& ctx, int axis, bool final) { layout_axis_default(ctx, axis, final, 0); }

void Widget::place_children(LayoutCtx& ctx) { place_children_default(ctx, 0); }

Lu child_preferred(const ToolkitContext& ctx, const Node& c, int axis) {
  Lu v = c.widget ? c.widget->measure_preferred(ctx, axis) : 0;
  // An override can raise the widget's answer but not lower it: 80 against a measured 100 still
  // gives 100.
  if (c.layout.preferred_override) v = std::max(v, (*c.layout.preferred_override)[axis]);
  else v = std::max(v, 0);
  return std::max(v, c.layout.measured_min[axis]);
}

Lu child_min(const ToolkitContext& ctx, const Node& c, int axis) {
  Lu v = c.widget ? c.widget->measure_min(ctx, axis) : 0;
  if (c.layout.min_override) v = std::max(v, (*c.layout.min_override)[axis]);
  else v = std::max(v, 0);
  return std::max(v, c.layout.measured_min[axis]);
}

void Widget::layout_axis_default(LayoutCtx& ctx, int axis, bool final, Lu padding) {
  if (!final) {
    Lu largest = 0, largest_min = 0;
    for (const Node& c : ctx.children) {
      const Lu mn = child_min(ctx.toolkit, c, axis);
      largest = std::max(largest, std::max(child_preferred(ctx.toolkit, c, axis), mn));
      largest_min = std::max(largest_min, mn);
    }
    ctx.layout.size[axis] = padding * 2 + largest;
    ctx.layout.measured_min[axis] = padding * 2 + largest_min;
    return;
  }
  const Lu inner = ctx.layout.size[axis] - 2 * padding;
  for (Node& c : ctx.children) {
    if (c.layout.grow[axis]) {
      c.layout.size[axis] = inner;
      continue;
    }
    // With 100 units inside, a preferred 140 and a minimum 120 give max(120, min(140, 100)) = 120.
    // A preferred size below 1 keeps the size the child already has, under the same limits.
    const Lu p = child_preferred(ctx.toolkit, c, axis);
    const Lu m = child_min(ctx.toolkit, c, axis);
    // The minimum wins over the available length.
    c.layout.size[axis] = p < 1 ? std::max(m, std::min(c.layout.size[axis], inner)) : std::max(m, std::min(p, inner));
  }
}

void Widget::place_children_default(LayoutCtx& ctx, Lu p) {
  const Lu w_in = ctx.layout.size.x - 2 * p;
  const Lu h_in = ctx.layout.size.y - 2 * p;
  for (Node& c : ctx.children) {
    const Lu w = c.layout.size.x, h = c.layout.size.y;
    const auto ax = c.layout.align[0], ay = c.layout.align[1];
    // The shift rounds down, also for a child wider than the box: 10 inside and a width of 13 give
    // -3 >> 1 = -2.
    c.layout.relative.x = ax == 0 ? p : ax == 1 ? p + ((w_in - w) >> 1) : p + w_in - w;
    c.layout.relative.y = ay == 0 ? p : ay == 2 ? p + h_in - h : p + ((h_in - h) >> 1);
  }
}

}  // namespace toolkit::core
