/*
 * Small node builders that the colour panels compose into rows: each takes and returns its node by
 * value, so channel_row can nest sized gaps, a letter and a slider inside one flex_row expression.
 */
#include "ui/panels/color/layout.hpp"

#include <cstdint>
#include <utility>

#include "toolkit/core/layout.hpp"
#include "toolkit/core/widget.hpp"
#include "toolkit/widget/element/label.hpp"

namespace ui::panels::color {

namespace tk = toolkit::core;

tk::Node flex_row() { return tk::Node::of<tk::Flexbox>(std::uint8_t{0}); }
tk::Node flex_column() { return tk::Node::of<tk::Flexbox>(std::uint8_t{1}); }
tk::Node spacer() { return tk::Node::of<tk::EmptyWidget>(); }

tk::Node sized(tk::Node node, int width, int height) {
  const tk::LuPair size{width * tk::kLuPixel, height * tk::kLuPixel};
  node.layout.min_override = size;
  node.layout.preferred_override = size;
  return node;
}

tk::Node channel_row(std::string_view letter, tk::Node slider) {
  toolkit::widget::Label label = toolkit::widget::Label::create(letter);
  label.h_align = 1;
  // Height 0 leaves the row's height to the label and the other children.
  tk::Node letter_node = sized(tk::Node::of<toolkit::widget::Label>(std::move(label)), 20, 0);
  letter_node.layout.align = {1, 1};
  // Child order matters: the inspector's test reaches the slider as children[2], after the gap and
  // the letter.
  return flex_row()
      .with_child(sized(spacer(), 10, 20))
      .with_child(std::move(letter_node))
      .with_child(sized(std::move(slider), 20, 20).with_grow(true, true))
      .with_child(sized(spacer(), 20, 20))
      .with_grow(true, false);
}

}  // namespace ui::panels::color
