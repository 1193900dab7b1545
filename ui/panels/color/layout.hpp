#pragma once

// The node shapes the colour picker's builders share: rows and columns at the
// theme's gap, gaps of a fixed size, and the slider row of a channel.

#include <string_view>

#include "toolkit/core/node.hpp"

namespace ui::panels::color {

/// A horizontal flexbox at the theme's gap, children aligned at the start across.
toolkit::core::Node flex_row();
/// A vertical flexbox at the theme's gap, children aligned at the start across.
toolkit::core::Node flex_column();
/// An element without behaviour: a gap sized by its node.
toolkit::core::Node spacer();
/// `node` with its minimum and preferred sizes raised to `width` × `height`
/// logical pixels (0 leaves that axis to the node).
toolkit::core::Node sized(toolkit::core::Node node, int width, int height);
/// A slider row, growing horizontally: a 10 × 20 gap, the centred `letter` 20
/// pixels wide, `slider` (at least 20 × 20, growing both ways), a 20 × 20 gap.
toolkit::core::Node channel_row(std::string_view letter, toolkit::core::Node slider);

}  // namespace ui::panels::color
