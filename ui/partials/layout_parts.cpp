/*
 * Builds layout nodes from the toolkit's flexbox, empty, box and icon widgets. Gaps and margins
 * pass through one conversion from spacing factors to lengths, while fixed sizes are converted
 * from logical pixels.
 */
#include "ui/partials/layout_parts.hpp"

#include <cmath>
#include <memory>

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/icon.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace ui::partials {

namespace tk = toolkit::core;

namespace {

// The factor is held in steps of 1/256, rounded to the nearest: 0.5 becomes 128 and 1.0 becomes
// 256.
tk::LengthSpec units(float factor) { return tk::LengthSpec{0, static_cast<std::int32_t>(std::lround(factor * 256.0f))}; }

tk::Node flexbox(std::uint8_t direction, float gap_factor) {
  auto box = std::make_unique<tk::Flexbox>(direction);
  box->spacing = units(gap_factor);
  return tk::Node(std::move(box));
}

}  // namespace

tk::Node row(float gap_factor) { return flexbox(0, gap_factor); }
tk::Node column(float gap_factor) { return flexbox(1, gap_factor); }

tk::Node spacer() { return tk::Node::of<tk::EmptyWidget>().with_grow(true, true); }

tk::Node panel(tk::StyleSpec style, float margin_units) {
  return tk::Node::of<toolkit::widget::StyledBox>(style, units(margin_units));
}

tk::Node fill_panel(std::uint32_t colour, float margin_units) {
  tk::BoxStyle fill;
  fill.fill = colour;
  return panel(tk::StyleSpec{5, 0, fill}, margin_units);
}

// Takes the node by value and hands it back, so callers move theirs in and use the result. Any
// overrides already on the node are replaced.
tk::Node fixed_size(tk::Node node, int width, int height) {
  const tk::LuPair size{width * tk::kLuPixel, height * tk::kLuPixel};
  node.layout.min_override = size;
  node.layout.preferred_override = size;
  return node;
}

tk::Node icon(std::string_view name, std::uint8_t size_class) {
  return tk::Node::of<toolkit::widget::Icon>(toolkit::widget::Icon::create(name, size_class));
}

}  // namespace ui::partials
