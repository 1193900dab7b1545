#pragma once

#include "application/tracked/tracked.hpp"
#include "mathlib/color/picked_color.hpp"

namespace toolkit::widget {
class PropertyChange;
}

namespace core::state::settings {

/// Offers a colour control's change to a domain's paint colours: when the
/// change's key is the stamp of `primary` (else of `secondary`) and its
/// value is a `PickedColor` that differs from the stored colour in any of
/// its ten floats (a NaN on either side always differs), the colour is
/// replaced and keeps its stamp. Any other change leaves both untouched.
/// Returns true when a colour changed. The caller holds the domain's paint
/// colour for writing. Main thread.
bool apply_paint_color_change(application::tracked::Tracked<mathlib::color::PickedColor>& primary,
                              application::tracked::Tracked<mathlib::color::PickedColor>& secondary,
                              const toolkit::widget::PropertyChange& change);

}  // namespace core::state::settings
