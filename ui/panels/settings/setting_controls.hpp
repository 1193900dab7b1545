#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/partials/property_rows.hpp"

// The controls the settings pages and the key event picker are made of: a
// framed selector over one tracked value, a switch that may post to a node,
// and the page's scrolling column (the drag field is the shared
// `partials::option_number_field`). Each control names its value by the tracked
// value's stamp and posts the value's own C++ type (a `TabletApi` as a
// `TabletApi`), so the receiver stores it in that value and in no other.
// Labels arrive translated: the pages look their texts up in whichever table
// holds them. Main thread.
namespace ui::panels::settings {

using application::tracked::Tracked;

/// One option of a selector: its shown (translated) text and its value.
template <class T>
struct Choice {
  std::string label;
  T value;
};

/// The options of `field` stacked in a framed column (frame (3, 0),
/// highlight (3, 2), labels centred), the one equal to the field's value
/// marked (matched by value, never by position). A pick posts
/// `PropertyChange` {the picked value as a `T`, the field's stamp, phase 2},
/// also for the option already marked: as an application message, or as a
/// node message to `target` when it has an address. Default `fallback`, no
/// bounds.
template <class T>
toolkit::core::Node framed_selector(const Tracked<T>& field, toolkit::widget::PropertyName key,
                                    std::vector<Choice<T>> choices, T fallback,
                                    const toolkit::widget::MessageTarget& target = std::nullopt) {
  namespace tw = toolkit::widget;
  tw::Selector<T> selector;
  for (Choice<T>& c : choices) selector.options.push_back(tw::SelectorOption<T>::text(std::move(c.label), c.value));
  tw::PropertyBinding<T> binding = partials::bind_option(field, key, fallback);
  selector.binding = target ? tw::SelectorBinding<T>::node(std::move(binding), *target)
                            : tw::SelectorBinding<T>::app(std::move(binding));
  selector.look.container = 1;
  selector.look.frame = toolkit::core::StyleSpec{3, 0, {}};
  selector.look.highlight = toolkit::core::StyleSpec{3, 2, {}};
  selector.look.label_alignment = 1;
  selector.fallback = fallback;
  return toolkit::core::Node::of<tw::Selector<T>>(std::move(selector)).with_grow(true, false);
}

/// The switch of `field`: a flip posts `PropertyChange` {the new bool, the
/// field's stamp, phase 2} to the application, or to `target`.
toolkit::core::Node setting_switch(const Tracked<bool>& field, toolkit::widget::PropertyName key, bool fallback,
                                   const toolkit::widget::MessageTarget& target = std::nullopt);

/// The labelled row of `label` (the row's id is the text) beside `control`.
toolkit::core::Node setting_row(std::string_view label, toolkit::core::Node control);

/// A page's root: a vertical scroll view holding `items` in a column two
/// theme spacings apart.
toolkit::core::Node page_scroll(std::vector<toolkit::core::Node> items);

/// An element of no size that draws nothing: in a column it adds one more
/// gap.
toolkit::core::Node empty_element();

}  // namespace ui::panels::settings
