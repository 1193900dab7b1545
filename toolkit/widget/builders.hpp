#pragma once

// Builders of the node shapes the interface repeats on every page: a label beside
// a control, a panel with a separator at its side, titled sections, separators
// and spaced columns. (The button builders are `Button::with_label` and its
// siblings, toolkit/widget/element/button.hpp; deep copies of node lists are
// `core::clone_nodes`.) Each returns a ready node that the caller places in its
// tree; main thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/core/node.hpp"

namespace toolkit::widget {

/// A row with id `label`, growing horizontally: the label right-aligned in the
/// caption style (colour (3, 1), text style 1) inside an unstyled box that grows
/// horizontally, then `control`, growing on both axes.
core::Node labelled_row(std::string_view label, core::Node control);

/// A column with id `text`, growing horizontally, children a gap of half the theme
/// spacing apart: the caption label of `text` (growing vertically), then `content`
/// growing horizontally.
core::Node labelled_column(std::string_view text, core::Node content);

/// `content` beside a vertical accent bar (signal colour (4, 4), one pixel plus the
/// theme spacing thick), both in a filled box (1, 2) growing on both axes.
core::Node separated_panel(core::Node content);

/// A node growing vertically with a vertical line of signal colour (4, `color`),
/// one pixel plus the theme spacing thick.
core::Node vertical_separator(std::uint8_t color);

/// A titled section with id `title`: a filled box (1, 2) with 1.5 × the theme
/// spacing of padding, growing horizontally, holding the header row (the title
/// label growing horizontally, then `trailing` when given). With `content` the box
/// holds a column of the header, a transparent separator and `content`.
core::Node section(std::string_view title, std::optional<core::Node> trailing = std::nullopt,
                   std::optional<core::Node> content = std::nullopt);

/// Shapes of plain nodes, called as `node::separator()` and `node::flex()`.
namespace node {
/// A node growing horizontally with a horizontal line exactly one pixel thick, as
/// long as the theme spacing, in the default colour, running past both ends.
core::Node separator();
/// A node growing horizontally holding a vertical flexbox whose gap is twice the
/// theme spacing.
core::Node flex();
}  // namespace node

}  // namespace toolkit::widget
