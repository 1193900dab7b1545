/*
 * Assembles the small shared parts of the settings pages: each function takes its child nodes by
 * value, moves them into a new node and returns that to the caller.
 */
#include "ui/panels/settings/setting_controls.hpp"

#include "toolkit/core/widget.hpp"
#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::settings {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

tk::Node setting_switch(const Tracked<bool>& field, tw::PropertyName key, bool fallback,
                        const tw::MessageTarget& target) {
  tk::Node node = partials::option_toggle(field, key, fallback);
  // The shared toggle is built without a target, so the target is set on the finished widget. If
  // the node's root widget is not a Switch, the cast gives null and the target is dropped.
  if (auto* toggle = dynamic_cast<tw::Switch*>(node.widget.get())) toggle->target = target;
  return node;
}

tk::Node setting_row(std::string_view label, tk::Node control) { return tw::labelled_row(label, std::move(control)); }

tk::Node page_scroll(std::vector<tk::Node> items) {
  tk::Node column = partials::column(2.0f).with_grow(true, false);
  for (tk::Node& item : items) column.children.push_back(std::move(item));
  return tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column)).with_grow(true, true);
}

tk::Node empty_element() { return tk::Node::of<tk::EmptyWidget>(); }

}  // namespace ui::panels::settings
