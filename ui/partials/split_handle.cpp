/*
 * Sets up the toolkit's split container for the viewport panels and turns its drags into messages.
 * The container does the layout and the dragging; it gets its axis, ratio, gap and limits here,
 * with three callbacks that differ only in their phase number. The layout passed in is only read.
 */
#include "ui/partials/split_handle.hpp"

#include <functional>

#include "toolkit/draw/painter.hpp"
#include "toolkit/widget/element/context_access.hpp"
#include "toolkit/widget/property/property_change.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// Logical pixels.
constexpr int kGap = 4;
// Includes the gap itself, so the margin handed to the container is 18 - 4 = 14 pixels.
constexpr int kGrabBand = 18;
constexpr float kMinimumShare = 0.2f;

// The stamp and phase are captured by value, so the callback does not need the layout to exist
// when a drag happens.
tw::SplitCallback post_ratio(std::uint64_t stamp, std::uint8_t phase) {
  return std::make_shared<const std::function<std::unique_ptr<tk::Message>(const tw::SplitValue&)>>(
      [stamp, phase](const tw::SplitValue& v) {
        return std::make_unique<tw::PropertyChange>(tk::box_message<float>(v.shown_ratio), stamp, phase);
      });
}

}  // namespace

void SplitHandle::draw_after_children(toolkit::draw::Painter& painter, int active) const {
  const tk::ToolkitContext* ctx = painter.toolkit();
  // Without a toolkit there is no theme to style the line, and fewer than two panels have no
  // border between them.
  if (ctx == nullptr || child_count < 2 || line_thickness <= 0) return;
  tk::BoxStyle style = tw::theme_of(*ctx).style(divider_style, static_cast<std::uint8_t>(active));
  style.border_width = 0;
  const tk::Lu W = painter.node().width, H = painter.node().height;
  const tk::Lu r = tk::lu_from_float(used_ratio());
  // The ratio applies to the length left beside the line, which keeps the line inside the box.
  // With width 1000, thickness 10 and ratio 0.5 it runs from 990 * 0.5 = 495 to 505; at ratio 1,
  // from 990 to 1000.
  if (axis == 0) painter.rect(tk::lu_mul(W - line_thickness, r), 0, line_thickness, H, style);
  else painter.rect(0, tk::lu_mul(H - line_thickness, r), W, line_thickness, style);
}

tk::Node build_split_handle(const core::model::PanelLayout& layout, std::vector<tk::Node> panels) {
  SplitHandle split(layout.split_direction == core::model::PanelSplitDirection::Horizontal ? 0 : 1,
                    layout.split_ratio.get());
  split.min_fraction = kMinimumShare;
  split.thickness_spec = tk::LengthSpec{kGap * tk::kLuPixel, 0};
  // The container's grab zone spans its gap plus the margin.
  split.grab_margin = (kGrabBand - kGap) * tk::kLuPixel;
  split.divider_style = tk::StyleSpec{1, 0, {}};
  split.value.min_bound = tw::SplitBound::constant(0.0f);
  split.value.max_bound = tw::SplitBound::constant(1.0f);
  const std::uint64_t stamp = layout.split_ratio.stamp();
  split.on_start = post_ratio(stamp, 0);
  split.on_change = post_ratio(stamp, 1);
  split.on_commit = post_ratio(stamp, 2);
  tk::Node node = tk::Node::of<SplitHandle>(std::move(split)).with_grow(true, true);
  node.children = std::move(panels);
  return node;
}

}  // namespace ui::partials
