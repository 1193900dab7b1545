/*
 * Builds a tool settings panel from the option upwards: a tracked option's stamp and value go into
 * a property binding, the binding into a number field or a slider, the control into a labelled
 * row, and rows and sections into a scroll view. The functions keep nothing between calls, so a
 * node shows the option as it was when the node was built. Edits leave through the control's
 * callbacks; the option itself is taken by const reference and not written here.
 */
#include "ui/panels/tool/option_rows.hpp"

#include "toolkit/widget/builders.hpp"
#include "toolkit/widget/container/scroll.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/partials/layout_parts.hpp"

namespace ui::panels::tool {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

namespace {

template <class T>
tw::PropertyBinding<T> bounded(const Tracked<T>& option, tw::PropertyName key, T fallback, T minimum, T maximum) {
  tw::PropertyBinding<T> b;
  b.default_value = tw::ValueBound<T>::constant(fallback);
  b.minimum = tw::ValueBound<T>::constant(minimum);
  b.maximum = tw::ValueBound<T>::constant(maximum);
  b.name = key;
  b.key = option.stamp();
  // Shown as stored: the bounds apply to what the user sets (the gradient's
  // repeat count 0, no repetition, stays 0 until it is edited).
  b.value = option.get();
  return b;
}

// `T` is deduced from the option and from all three limits, so their types must agree exactly: an
// int literal beside a `Tracked<float>` would not compile. `count_field` and `real_field` fix the
// type first, which lets their callers pass convertible values.
template <class T>
tk::Node number_field(const Tracked<T>& option, tw::PropertyName key, T fallback, T minimum, T maximum) {
  tw::NumberField<T> field;
  field.record = bounded(option, key, fallback, minimum, maximum);
  field.callbacks.on_commit = tw::property_change_callback<T>(2);
  field.axis = 1;
  return tk::Node::of<tw::NumberField<T>>(std::move(field));
}

}  // namespace

tk::Node option_row(std::string_view label_key, tk::Node control) {
  return tw::labelled_row(i18n::tr(label_key), std::move(control));
}

tk::Node count_field(const Tracked<std::uint32_t>& option, tw::PropertyName key, std::uint32_t fallback,
                     std::uint32_t minimum, std::uint32_t maximum) {
  return number_field(option, key, fallback, minimum, maximum);
}

tk::Node real_field(const Tracked<float>& option, tw::PropertyName key, float fallback, float minimum, float maximum) {
  return number_field(option, key, fallback, minimum, maximum);
}

tk::Node real_slider(const Tracked<float>& option, tw::PropertyName key, float fallback, float minimum, float maximum) {
  tw::Slider slider;
  slider.record = bounded(option, key, fallback, minimum, maximum);
  // Takes the whole callback set where `number_field` sets `on_commit` alone, so one drag can post
  // several values before the final one.
  slider.callbacks = tw::standard_property_callbacks<float>();
  return tk::Node::of<tw::Slider>(std::move(slider));
}

tk::Node option_section(std::string_view title_key, std::vector<tk::Node> rows) {
  tk::Node column = tw::node::flex();
  for (tk::Node& row : rows) column.children.push_back(std::move(row));
  return tw::section(i18n::tr(title_key), std::nullopt, std::move(column));
}

tk::Node settings_scroll(std::vector<tk::Node> items, std::optional<std::string_view> id) {
  tk::Node column = partials::column(1.0f).with_grow(true, false);
  for (tk::Node& item : items) column.children.push_back(std::move(item));
  tk::Node scroll = tk::Node::of<tw::ScrollContainer>(std::uint8_t{1}).with_child(std::move(column)).with_grow(true, true);
  if (id) scroll = std::move(scroll).with_id(*id);
  return scroll;
}

}  // namespace ui::panels::tool
