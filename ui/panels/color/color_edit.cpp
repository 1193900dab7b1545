/*
 * Ties the toolkit's generic property callbacks to the two colour types: the message functions
 * make the callback of one given phase, the others the standard set, and the header's
 * `standard_color_callbacks` specialisations forward to the latter.
 */
#include "ui/panels/color/color_edit.hpp"

#include "toolkit/widget/property/property_change.hpp"

namespace ui::panels::color {

using mathlib::color::Color;
using mathlib::color::PickedColor;

ColorCallback<PickedColor> picked_color_message(std::uint8_t phase) {
  return toolkit::widget::property_change_callback<PickedColor>(phase);
}

ColorCallbacks<PickedColor> picked_color_callbacks() {
  return toolkit::widget::standard_property_callbacks<PickedColor>();
}

ColorCallback<Color> plain_color_message(std::uint8_t phase) {
  return toolkit::widget::property_change_callback<Color>(phase);
}

ColorCallbacks<Color> plain_color_callbacks() { return toolkit::widget::standard_property_callbacks<Color>(); }

}  // namespace ui::panels::color
