/*
 * Divides its length between two children by a ratio and lets the user drag the divider between
 * them. Layout comes first: it records the child count and the divider's thickness, which hit
 * testing, pointer handling and drawing then read. `used_ratio` feeds layout, hit test and drawing
 * alike, so the three agree on where the divider is. A drag changes `ratio`, asks for a new layout
 * and reports through the callbacks; the bounds in `value` shape only the reported `shown_ratio`,
 * not the layout.
 */
#include "toolkit/widget/container/split.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "toolkit/core/fatal.hpp"
#include "toolkit/core/platform.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"

namespace toolkit::widget {

using core::Lu;
using core::PointerResult;

namespace {

// A float as the fatal message shows it: the shortest text that reads back the
// same, with ".0" on whole numbers.
std::string float_text(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  // 1 becomes "1.0", while 1e+20 is kept because of its `e`, and infinities and NaN stay bare.
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

float along(trackparser::Point p, int axis) { return axis == 0 ? p.x : p.y; }

}  // namespace

core::NodeProperties SplitContainer::properties(const core::ToolkitContext& ctx) {
  (void)ctx;
  core::NodeProperties p;
  p.paints = true;
  p.pointer_mode = 1;
  return p;
}

std::shared_ptr<core::WidgetState> SplitContainer::state() const {
  auto s = std::make_shared<SplitWidgetState>();
  s->drag_start_ratio = drag_start_ratio;
  s->child_count = child_count;
  s->dragging = dragging_;
  return s;
}

// `ratio` is not taken over. The next move of a running drag still finds the right one, because
// `on_pointer` computes it from `drag_start_ratio` and the whole movement since the press.
void SplitContainer::reuse_state(core::Widget& previous) {
  const auto* old = dynamic_cast<const SplitContainer*>(&previous);
  if (old == nullptr) return;
  drag_start_ratio = old->drag_start_ratio;
  child_count = old->child_count;
  dragging_ = old->dragging_;
}

float SplitContainer::used_ratio() const {
  const float lo = min_fraction, hi = 1.0f - min_fraction;
  // The negated comparison also catches a NaN `min_fraction`, besides one above 0.5; `std::clamp`
  // needs ordered limits. A fraction of 0.2 allows 0.2 to 0.8.
  if (!(lo <= hi)) core::fatal("min > max, or either was NaN. min = " + float_text(lo) + ", max = " + float_text(hi));
  // A ratio that is not a number gives the first child its least share.
  if (std::isnan(ratio)) return lo;
  return std::clamp(ratio, lo, hi);
}

float SplitContainer::bounded(float r) const {
  auto get = [&](const SplitBound& b) -> std::optional<float> {
    switch (b.kind) {
      case SplitBound::Kind::Fixed: return b.fixed;
      case SplitBound::Kind::Computed:
        if (b.computed && *b.computed) return (*b.computed)(value);
        return std::nullopt;
      case SplitBound::Kind::None: break;
    }
    return std::nullopt;
  };
  // The upper bound is applied last and wins a conflict: 0.5 with minimum 0.7 and maximum 0.6
  // gives 0.6. A bound without a function limits nothing.
  if (auto lo = get(value.min_bound); lo && r < *lo) r = *lo;
  if (auto hi = get(value.max_bound); hi && r > *hi) r = *hi;
  return r;
}

void SplitContainer::layout_axis(core::LayoutCtx& ctx, int ax, bool final) {
  child_count = ctx.children.size();
  thickness = ctx.toolkit.spacing_padding(thickness_spec);
  const auto& tk = ctx.toolkit;
  // Children after the second are neither measured nor sized.
  const std::size_t n = std::min<std::size_t>(ctx.children.size(), 2);
  if (!final) {
    Lu sum_min = 0, sum_pref = 0, max_min = 0, max_pref = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Lu mn = core::child_min(tk, ctx.children[i], ax);
      const Lu p = std::max(mn, core::child_preferred(tk, ctx.children[i], ax));
      sum_min += mn;
      sum_pref += p;
      max_min = std::max(max_min, mn);
      max_pref = std::max(max_pref, p);
    }
    const Lu divider = n >= 2 ? thickness : 0;
    // Preferred lengths 100 and 150 with a divider of 8 measure 258 along the axis and 150 across
    // it.
    ctx.layout.size[ax] = ax == axis ? sum_pref + divider : max_pref;
    ctx.layout.measured_min[ax] = ax == axis ? sum_min + divider : max_min;
    return;
  }
  const Lu length = ctx.layout.size[ax];
  if (n == 1) {
    ctx.children[0].layout.size[ax] = length;
    return;
  }
  if (n == 0) return;
  if (ax == axis) {
    const Lu available = length - thickness;
    if (available < 1) {
      ctx.children[0].layout.size[ax] = 0;
      ctx.children[1].layout.size[ax] = 0;
      return;
    }
    // The ratio applies to what the divider leaves, and the second child takes the remainder so
    // that rounding loses nothing: 308 less a divider of 8 at 0.25 gives 75 and 225. The
    // children's minimums play no part here.
    const Lu first = core::lu_mul(available, core::lu_from_float(used_ratio()));
    ctx.children[0].layout.size[ax] = first;
    ctx.children[1].layout.size[ax] = available - first;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    core::Node& c = ctx.children[i];
    if (c.layout.grow[ax]) {
      c.layout.size[ax] = length;
    } else {
      const Lu mn = core::child_min(tk, c, ax);
      // The minimum outranks the container: minimum 120, preferred 200 and length 100 give 120,
      // and centring then lets 10 hang over on each side.
      c.layout.size[ax] = std::max(mn, std::min(core::child_preferred(tk, c, ax), length));
    }
  }
}

void SplitContainer::place_children(core::LayoutCtx& ctx) {
  if (ctx.children.empty()) return;
  core::NodeLayout& a = ctx.children[0].layout;
  if (ctx.children.size() == 1) {
    a.relative = {0, 0};
    return;
  }
  core::NodeLayout& b = ctx.children[1].layout;
  const Lu W = ctx.layout.size.x, H = ctx.layout.size.y;
  if (axis == 0) {
    a.relative = {0, (H - a.size.y) / 2};
    b.relative = {a.size.x + thickness, (H - b.size.y) / 2};
  } else {
    a.relative = {(W - a.size.x) / 2, 0};
    b.relative = {(W - b.size.x) / 2, a.size.y + thickness};
  }
}

// The zone is centred on the divider's middle. With length 308, thickness 8, margin 8 and ratio
// 0.25 the centre is 4 + 75 = 79, and 71 to 87 hits, ends included.
bool SplitContainer::hits_divider(Lu at, Lu length) const {
  const Lu zone = thickness + grab_margin;
  if (length < 1 || zone < 1) return false;
  const Lu centre = thickness / 2 + core::lu_mul(length - thickness, core::lu_from_float(used_ratio()));
  return std::abs(std::int64_t{at} - centre) <= zone / 2;
}

bool SplitContainer::intercepts_pointer(Lu x, Lu y, const core::NodeLayout& layout) const {
  if (child_count < 2) return false;
  const Lu at = axis == 0 ? x - layout.absolute.x : y - layout.absolute.y;
  return hits_divider(at, layout.size[axis]);
}

std::uint32_t SplitContainer::cursor() const {
  return static_cast<std::uint32_t>(axis == 0 ? core::CursorKind::ResizeHorizontal : core::CursorKind::ResizeVertical);
}

void SplitContainer::submit(core::EventContext& ctx, const SplitCallback& callback) const {
  if (!callback || !*callback) return;
  if (auto m = (*callback)(value)) ctx.submit(core::EventResponse::message(std::move(m)));
}

PointerResult SplitContainer::on_pointer(core::EventContext& ctx, const core::PointerEvent& e) {
  if (child_count < 2 || e.gesture == nullptr || e.taken || ctx.layout == nullptr) return PointerResult::Ignored;
  const core::NodeLayout& layout = *ctx.layout;
  const Lu length = layout.size[axis];
  const bool release = e.input.phase >= static_cast<std::uint8_t>(core::PointerPhase::Up);
  const bool own_capture = e.target == core::TargetState::Captured && dragging_;
  // Total movement since the press, not since the last event.
  const float moved = along(e.gesture->current.position, axis) - along(e.gesture->start.position, axis);
  if (!own_capture) {
    // A new press outside an own capture drops a drag still marked as running, so a later capture
    // by another widget is not mistaken for this one's.
    if (e.input.phase == static_cast<std::uint8_t>(core::PointerPhase::Down)) dragging_ = false;
    if (e.target == core::TargetState::Captured || release) return PointerResult::Ignored;
    // The press, not the pointer now, must have been on the divider.
    const Lu pressed = core::lu_from_float(along(e.gesture->start.position, axis)) - layout.absolute[axis];
    if (!hits_divider(pressed, length) || std::fabs(moved) <= e.gesture->drag_threshold())
      return PointerResult::Ignored;
    dragging_ = true;
    // A drag from a ratio that is not a number starts where it was laid out.
    if (std::isnan(ratio)) ratio = used_ratio();
    drag_start_ratio = ratio;
    if (!value.disabled) {
      value.shown_ratio = bounded(ratio);
      submit(ctx, on_start);
    }
    return PointerResult::Capture;
  }
  ctx.changed.relayout = true;
  if (release) {
    dragging_ = false;
    // Reports the value of the last move; the release position itself does not change the ratio.
    if (!value.disabled) submit(ctx, on_commit);
    return PointerResult::Stop;
  }
  // A disabled split keeps its ratio: dragging moves nothing.
  if (length > 0 && !value.disabled) {
    const float g = min_fraction;
    const float span = static_cast<float>(length) / core::kLuPixel;
    // Counting from the start ratio keeps rounding from adding up over many events. Start 0.5,
    // span 400 and 40 px moved give 0.6; 200 px give 1.0, held to 0.8 by a `min_fraction` of 0.2.
    ratio = std::clamp(drag_start_ratio + moved / span, g, 1.0f - g);
    value.shown_ratio = bounded(ratio);
    submit(ctx, on_change);
  }
  return PointerResult::Stop;
}

// Multiplies length less thickness by the ratio just as `layout_axis` does, so that the bar lands
// in the gap between the children.
void SplitContainer::draw_after_children(draw::Painter& painter, int active) const {
  const core::ToolkitContext* ctx = painter.toolkit();
  if (ctx == nullptr || child_count < 2 || thickness <= 0) return;
  const core::BoxStyle style = theme_of(*ctx).style(divider_style, static_cast<std::uint8_t>(active));
  const Lu W = painter.node().width, H = painter.node().height;
  const Lu r = core::lu_from_float(used_ratio());
  if (axis == 0) painter.rect(core::lu_mul(W - thickness, r), 0, thickness, H, style);
  else painter.rect(0, core::lu_mul(H - thickness, r), W, thickness, style);
}

}  // namespace toolkit::widget
