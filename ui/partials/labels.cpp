/*
 * Builds text nodes through one shared helper, which uses a single number both as the font and as
 * the second part of the colour, so a label's size and strength change together.
 */
#include "ui/partials/labels.hpp"

#include "toolkit/widget/element/label.hpp"

namespace ui::partials {

namespace {

toolkit::core::Node styled(std::string_view text, std::uint8_t style) {
  toolkit::widget::Label label = toolkit::widget::Label::create(text);
  label.font = style;
  label.colour = toolkit::core::StyleSpec{3, style, {}};
  return toolkit::core::Node::of<toolkit::widget::Label>(std::move(label));
}

}  // namespace

toolkit::core::Node title_label(std::string_view text) { return styled(text, 3); }
toolkit::core::Node body_label(std::string_view text) { return styled(text, 2); }
toolkit::core::Node secondary_label(std::string_view text) { return styled(text, 1); }

}  // namespace ui::partials
