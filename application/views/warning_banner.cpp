/*
 * Builds a warning banner in two stages: a `WarningBanner` value collects the texts and at most
 * one action through its builder methods, then `warning_banner_node` consumes it and returns the
 * node tree. The small labelled box of `node::with_label` shares its caption style with the
 * banner's message.
 */
#include "application/views/warning_banner.hpp"

#include "toolkit/core/layout.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/widget/element/button.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/element/node_background.hpp"
#include "toolkit/widget/element/styled_box.hpp"

namespace application::views {

namespace tk = toolkit::core;
using toolkit::widget::Button;
using toolkit::widget::Label;
using toolkit::widget::StyledBox;

namespace {

std::shared_ptr<const std::string> shared(std::string_view text) { return std::make_shared<const std::string>(text); }

tk::Node caption(std::string_view text) {
  Label l = Label::create(text);
  l.colour = tk::StyleSpec{3, 1, {}};
  l.font = 1;
  return tk::Node::of<Label>(std::move(l));
}

}  // namespace

WarningBanner WarningBanner::create(std::string_view title, std::string_view message) {
  WarningBanner b;
  b.title = shared(title);
  b.message = shared(message);
  return b;
}

// Callable only on an rvalue, so calls chain onto `create`; the banner is moved out into the
// result. Clearing first is what keeps the list at one action.
WarningBanner WarningBanner::set_action(tk::EventResponse response, std::string_view label) && {
  actions.clear();
  actions.push_back(Action{std::move(response), shared(label)});
  return std::move(*this);
}

// Both text pointers are dereferenced unchecked, so the banner must come from `create`, which sets
// them.
tk::Node warning_banner_node(const tk::Theme& theme, WarningBanner banner, bool highlight) {
  tk::Node column = tk::Node::create(1)
                        .with_child(tk::Node::of<Label>(Label::create(*banner.title)))
                        .with_child(caption(*banner.message));
  for (const WarningBanner::Action& a : banner.actions) {
    // The loop sees each action as const, so the button gets a clone of the response.
    column = std::move(column).with_child(Button::with_label(*a.label, a.response.clone()));
  }
  tk::Node outer = tk::Node::of<StyledBox>(tk::StyleSpec{1, 0, {}}, tk::LengthSpec{0, 512})
                       .with_id(*banner.title)
                       .with_child(std::move(column));
  // The fill is left at its default, which is transparent, so the frame does not hide the box it
  // is painted over.
  tk::BoxStyle frame;
  frame.border = highlight ? tk::rgba(255, 180, 100, 255) : theme.accent;
  frame.border_width = highlight ? 1024 : 512;
  frame.radius = theme.radius;
  outer.paint_callbacks.push_back(std::make_unique<toolkit::widget::NodeBackground>(frame));
  return outer;
}

namespace node {

tk::Node with_label(std::string_view text) {
  return tk::Node::of<StyledBox>(tk::StyleSpec{0, 0, {}}, tk::LengthSpec{0, 256}).with_id(text).with_child(caption(text));
}

}  // namespace node

}  // namespace application::views
