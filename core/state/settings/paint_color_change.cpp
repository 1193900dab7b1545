#include "core/state/settings/paint_color_change.hpp"

#include "toolkit/widget/property/property_change.hpp"

namespace core::state::settings {

bool apply_paint_color_change(application::tracked::Tracked<mathlib::color::PickedColor>& primary,
                              application::tracked::Tracked<mathlib::color::PickedColor>& secondary,
                              const toolkit::widget::PropertyChange& change) {
  // `PickedColor` compares its ten floats with ==, so a NaN never compares
  // equal and is always replaced.
  if (toolkit::widget::receive_property(change, primary.stamp(), primary.value_mut())) return true;
  return toolkit::widget::receive_property(change, secondary.stamp(), secondary.value_mut());
}

}  // namespace core::state::settings
