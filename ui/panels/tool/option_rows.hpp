#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/i18n/translation.hpp"

// The rows the tool settings panels are made of: a translated label beside
// one control bound to one tool option. Every control names the option by
// its stamp and posts the option's own value type, so the core stores the
// value in that option and in no other. Main thread.
namespace ui::panels::tool {

using application::tracked::Tracked;

/// One option of a choice: its label key and its value.
template <class T>
struct Choice {
  std::string_view label_key;
  T value;
};

/// The options of `option` listed top to bottom, the one equal to its value
/// marked; a pick posts `PropertyChange` {the picked value as a `T`, the
/// option's stamp, phase 2}. Default `fallback`, no bounds; `stretch` lets
/// it grow horizontally.
template <class T>
toolkit::core::Node choice_control(const Tracked<T>& option, toolkit::widget::PropertyName key,
                                   std::span<const Choice<T>> choices, bool stretch = false, T fallback = T{}) {
  namespace tw = toolkit::widget;
  tw::Selector<T> selector;
  for (const Choice<T>& c : choices) selector.options.push_back(tw::SelectorOption<T>::text(i18n::tr(c.label_key), c.value));
  tw::PropertyBinding<T> binding;
  binding.default_value = tw::ValueBound<T>::constant(fallback);
  binding.name = key;
  binding.key = option.stamp();
  binding.value = option.get();
  selector.binding = tw::SelectorBinding<T>::app(std::move(binding));
  selector.look.container = 1;
  toolkit::core::Node node = toolkit::core::Node::of<tw::Selector<T>>(std::move(selector));
  if (stretch) node = std::move(node).with_grow(true, false);
  return node;
}

/// The row of `label_key` (translated; the row's id is the text) beside
/// `control`.
toolkit::core::Node option_row(std::string_view label_key, toolkit::core::Node control);

/// A whole-number field for the u32 `option`: default `fallback`, bounds
/// `minimum` and `maximum`; it posts once, when a drag or a keypad entry
/// ends (`PropertyChange` {u32, the option's stamp, phase 2}).
toolkit::core::Node count_field(const Tracked<std::uint32_t>& option, toolkit::widget::PropertyName key,
                                std::uint32_t fallback, std::uint32_t minimum, std::uint32_t maximum);

/// A real-number field for `option`, posting like `count_field`.
toolkit::core::Node real_field(const Tracked<float>& option, toolkit::widget::PropertyName key, float fallback,
                               float minimum, float maximum);

/// A horizontal slider for `option`: phase 0 when a drag starts, 1 on each
/// move, 2 at the release.
toolkit::core::Node real_slider(const Tracked<float>& option, toolkit::widget::PropertyName key, float fallback,
                                float minimum, float maximum);

/// The section titled `title_key` (translated) over a column of `rows`.
toolkit::core::Node option_section(std::string_view title_key, std::vector<toolkit::core::Node> rows);

/// The vertical scroll view of a settings panel holding `items` in a column
/// one theme spacing apart; with the element id `id` when given.
toolkit::core::Node settings_scroll(std::vector<toolkit::core::Node> items, std::optional<std::string_view> id = std::nullopt);

}  // namespace ui::panels::tool
