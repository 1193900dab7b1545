#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/property/enum_selector.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"

// The property controls of the tool inspectors, each bound to one tracked
// option: its value as read this frame and its stamp, which every message the
// control sends is addressed to, with the option's own value type boxed. The
// application stores a change whose stamp and type match. Every control sends
// application messages. With them the rows, sections and scroll view the
// tool settings panels are made of. Main thread.
namespace ui::partials {

template <class T>
using Tracked = application::tracked::Tracked<T>;

/// The binding of `option`: its value and stamp, the key function, a constant
/// default and the bounds when given.
template <class T>
toolkit::widget::PropertyBinding<T> bind_option(const Tracked<T>& option, toolkit::widget::PropertyName key,
                                                T default_value, std::optional<T> minimum = std::nullopt,
                                                std::optional<T> maximum = std::nullopt) {
  using toolkit::widget::ValueBound;
  toolkit::widget::PropertyBinding<T> b;
  b.default_value = ValueBound<T>::constant(default_value);
  if (minimum) b.minimum = ValueBound<T>::constant(*minimum);
  if (maximum) b.maximum = ValueBound<T>::constant(*maximum);
  b.name = key;
  b.key = option.stamp();
  b.value = option.get();
  return b;
}

/// A horizontal slider of a real option between `minimum` and `maximum`,
/// sending phases 0 (drag begins), 1 (each change) and 2 (committed).
toolkit::core::Node option_slider(const Tracked<float>& option, toolkit::widget::PropertyName key, float default_value,
                                  float minimum, float maximum);

/// A number field of a real option, sending phase 2 only; a double tap opens
/// the keypad.
toolkit::core::Node option_number_field(const Tracked<float>& option, toolkit::widget::PropertyName key,
                                        float default_value, float minimum, float maximum);
/// The same for a signed and an unsigned 32-bit option.
toolkit::core::Node option_number_field(const Tracked<std::int32_t>& option, toolkit::widget::PropertyName key,
                                        std::int32_t default_value, std::int32_t minimum, std::int32_t maximum);
toolkit::core::Node option_number_field(const Tracked<std::uint32_t>& option, toolkit::widget::PropertyName key,
                                        std::uint32_t default_value, std::uint32_t minimum, std::uint32_t maximum);

/// The switch of a boolean option; a release flips it and sends the new
/// state in phase 2.
toolkit::core::Node option_toggle(const Tracked<bool>& option, toolkit::widget::PropertyName key, bool default_value);

/// The ON/OFF button of a boolean option, sending phase 2.
toolkit::core::Node option_on_off(const Tracked<bool>& option, toolkit::widget::PropertyName key, bool default_value);

/// One option of a choice, for constant tables: its label key and its value.
template <class T>
struct Choice {
  std::string_view label_key;
  T value;
};

/// The row of `label_key` (translated; the row's id is the text) beside
/// `control`.
toolkit::core::Node option_row(std::string_view label_key, toolkit::core::Node control);

/// The section titled `title_key` (translated) over a column of `rows`.
toolkit::core::Node option_section(std::string_view title_key, std::vector<toolkit::core::Node> rows);

/// The vertical scroll view of a settings panel holding `items` in a column
/// one theme spacing apart; with the element id `id` when given.
toolkit::core::Node settings_scroll(std::vector<toolkit::core::Node> items,
                                    std::optional<std::string_view> id = std::nullopt);

/// Translated text options: each (label key, value) pair becomes an option
/// showing the translation of the key (the key itself when it has none).
template <class T>
std::vector<toolkit::widget::SelectorOption<T>> text_options(std::initializer_list<std::pair<std::string_view, T>> items);

/// The same from a constant table.
template <class T>
std::vector<toolkit::widget::SelectorOption<T>> text_options(std::span<const Choice<T>> items);

/// The options of `values` in order, each labelled by the translation of the
/// key `label_key(value)` gives: for the enumerations whose label keys the
/// core defines beside them (`falloff_shape_label_key`, ...), so that the key
/// of a value is written once.
template <class T, class LabelKey>
std::vector<toolkit::widget::SelectorOption<T>> keyed_options(std::span<const T> values, LabelKey label_key);
template <class T, class LabelKey>
std::vector<toolkit::widget::SelectorOption<T>> keyed_options(std::initializer_list<T> values, LabelKey label_key) {
  return keyed_options<T>(std::span<const T>(values.begin(), values.size()), label_key);
}

/// The translation of `key` in the interface's table (the key without one).
std::string translated(std::string_view key);

template <class T>
std::vector<toolkit::widget::SelectorOption<T>> text_options(std::initializer_list<std::pair<std::string_view, T>> items) {
  std::vector<toolkit::widget::SelectorOption<T>> out;
  out.reserve(items.size());
  for (const auto& [key, value] : items) out.push_back(toolkit::widget::SelectorOption<T>::text(translated(key), value));
  return out;
}

template <class T>
std::vector<toolkit::widget::SelectorOption<T>> text_options(std::span<const Choice<T>> items) {
  std::vector<toolkit::widget::SelectorOption<T>> out;
  out.reserve(items.size());
  for (const Choice<T>& c : items)
    out.push_back(toolkit::widget::SelectorOption<T>::text(translated(c.label_key), c.value));
  return out;
}

template <class T, class LabelKey>
std::vector<toolkit::widget::SelectorOption<T>> keyed_options(std::span<const T> values, LabelKey label_key) {
  std::vector<toolkit::widget::SelectorOption<T>> out;
  out.reserve(values.size());
  for (const T& v : values) out.push_back(toolkit::widget::SelectorOption<T>::text(translated(label_key(v)), v));
  return out;
}

/// The dropdown of an enumerated option: the face shows the option equal to
/// the current value ("?" for none); a tap opens the list, a choice sends the
/// value boxed as `T` in phase 2 and closes the list.
template <class T>
toolkit::core::Node option_dropdown(const Tracked<T>& option, toolkit::widget::PropertyName key, T default_value,
                                    std::vector<toolkit::widget::SelectorOption<T>> options) {
  toolkit::widget::EnumSelector<T> dropdown;
  dropdown.options = std::move(options);
  dropdown.binding = toolkit::widget::SelectorBinding<T>::app(bind_option(option, key, default_value));
  return toolkit::core::Node::of<toolkit::widget::EnumSelector<T>>(std::move(dropdown)).with_grow(true, false);
}

/// The inline choice of an enumerated option: one button per option in a row
/// (`column` false) or a column, the current one highlighted (3, 2) over a
/// (3, 0) frame, labels centred; a choice sends the value in phase 2.
template <class T>
toolkit::core::Node option_choice(const Tracked<T>& option, toolkit::widget::PropertyName key, T default_value,
                                  std::vector<toolkit::widget::SelectorOption<T>> options, bool column) {
  toolkit::widget::Selector<T> choice;
  choice.options = std::move(options);
  choice.binding = toolkit::widget::SelectorBinding<T>::app(bind_option(option, key, default_value));
  choice.look.container = column ? 1 : 0;
  choice.look.highlight = toolkit::core::StyleSpec{3, 2, {}};
  choice.look.frame = toolkit::core::StyleSpec{3, 0, {}};
  choice.look.label_alignment = 1;
  return toolkit::core::Node::of<toolkit::widget::Selector<T>>(std::move(choice)).with_grow(true, false);
}

}  // namespace ui::partials
