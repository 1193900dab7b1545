/*
 * Turns tracked options into bound controls and arranges them in rows, sections and a scroll view.
 * A control takes the option's value and stamp through `bind_option` when it is built and keeps no
 * reference to the option, so it shows a later value only once it is built again. Its callbacks
 * make the change messages from that binding. The containers take their nodes by value and move
 * them into a column.
 */
#include "ui/partials/property_rows.hpp"

#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/element/toggle_button.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "toolkit/widget/property/switch.hpp"
#include "ui/i18n/translation.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

// Shared by the three public number field overloads, which keeps the template private to this
// file; another value type needs an overload of its own below.
template <class T>
tk::Node number_field(const Tracked<T>& option, tw::PropertyName key, T default_value, T minimum, T maximum) {
  tw::NumberField<T> field;
  // The bounds are wrapped in `std::optional` explicitly because `bind_option` deduces `T` from
  // these arguments too, and deduction does not convert a plain value to an optional.
  field.record = bind_option(option, key, default_value, std::optional(minimum), std::optional(maximum));
  // Fields commit once, when the drag or the keypad ends.
  field.callbacks.on_commit = tw::property_change_callback<T>(2);
  // The field holds the value twice, in the binding and as its start value; both are read from the
  // option here, so they agree when the field is built.
  field.start_value = option.get();
  return tk::Node::of<tw::NumberField<T>>(std::move(field)).with_grow(true, false);
}

}  // namespace

std::string translated(std::string_view key) { return i18n::tr(key); }

tk::Node option_slider(const Tracked<float>& option, tw::PropertyName key, float default_value, float minimum,
                       float maximum) {
  tw::Slider slider;
  slider.record = bind_option(option, key, default_value, std::optional(minimum), std::optional(maximum));
  // Unlike the number fields, the slider takes the whole standard set of callbacks, so it reports
  // during the drag as well as at its end.
  slider.callbacks = tw::standard_property_callbacks<float>();
  return tk::Node::of<tw::Slider>(std::move(slider)).with_grow(true, false);
}

tk::Node option_number_field(const Tracked<float>& option, tw::PropertyName key, float default_value, float minimum,
                             float maximum) {
  return number_field(option, key, default_value, minimum, maximum);
}
tk::Node option_number_field(const Tracked<std::int32_t>& option, tw::PropertyName key, std::int32_t default_value,
                             std::int32_t minimum, std::int32_t maximum) {
  return number_field(option, key, default_value, minimum, maximum);
}
tk::Node option_number_field(const Tracked<std::uint32_t>& option, tw::PropertyName key, std::uint32_t default_value,
                             std::uint32_t minimum, std::uint32_t maximum) {
  return number_field(option, key, default_value, minimum, maximum);
}

tk::Node option_toggle(const Tracked<bool>& option, tw::PropertyName key, bool default_value) {
  tw::Switch toggle;
  toggle.record = bind_option(option, key, default_value);
  // Only the commit callback is set, and the message is made by `toggle_change_message` from the
  // binding as it stands at the commit.
  toggle.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(tw::toggle_change_message);
  return tk::Node::of<tw::Switch>(std::move(toggle));
}

tk::Node option_on_off(const Tracked<bool>& option, tw::PropertyName key, bool default_value) {
  tw::ToggleButton button;
  button.record = bind_option(option, key, default_value);
  button.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<bool>>(tw::toggle_change_message);
  return tk::Node::of<tw::ToggleButton>(std::move(button)).with_grow(true, false);
}

tk::Node option_row(std::string_view label_key, tk::Node control) {
  return tw::labelled_row(i18n::tr(label_key), std::move(control));
}

tk::Node option_section(std::string_view title_key, std::vector<tk::Node> rows) {
  // The column grows in width only, so its height is left to its rows.
  tk::Node rows_column = column(1.0f).with_grow(true, false);
  for (tk::Node& r : rows) rows_column.children.push_back(std::move(r));
  return tw::section(i18n::tr(title_key), std::nullopt, std::move(rows_column));
}

tk::Node settings_scroll(std::vector<tk::Node> items, std::optional<std::string_view> id) {
  tk::Node items_column = column(1.0f).with_grow(true, false);
  for (tk::Node& item : items) items_column.children.push_back(std::move(item));
  // The scroll view grows along both axes to fill its panel, while the column inside grows only in
  // width.
  tk::Node scroll =
      tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(items_column)).with_grow(true, true);
  if (id) scroll = std::move(scroll).with_id(*id);
  return scroll;
}

}  // namespace ui::partials
