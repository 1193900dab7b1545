#pragma once

#include <cstdint>
#include <memory>

#include "core/state/tool/stroke.hpp"
#include "toolkit/core/message.hpp"
#include "toolkit/core/node.hpp"
#include "toolkit/widget/element/curve_editor.hpp"
#include "toolkit/widget/property/property_binding.hpp"

// The pressure curve control of the pen pressure dynamics: the toolkit's
// curve editor over a tool's `PressureCurve` (two control points and the
// outputs at pressure 0 and 1). Every message carries the whole curve, boxed
// as a `PressureCurve`, addressed to the option's stamp: phase 0 when a
// handle's drag begins, 1 on every step, 2 when it ends. Main thread.
namespace ui::panels::brush {

namespace tool = core::state::tool;

/// The default radius curve (0.33, 0.665), (0.66, 0.83), 0.5 to 1.0.
tool::PressureCurve default_radius_curve();
/// The default flow curve (0.33, 0.33), (0.66, 0.66), 0.0 to 1.0.
tool::PressureCurve default_flow_curve();

/// The curve editor's form of a pressure curve, and back.
toolkit::widget::CubicCurve to_cubic(const tool::PressureCurve& curve);
tool::PressureCurve to_pressure_curve(const toolkit::widget::CubicCurve& curve);

/// The message of an edit in `phase`: a `PropertyChange` of the whole curve
/// as it now stands, addressed to the edited option's stamp.
std::unique_ptr<toolkit::core::Message> curve_change(const toolkit::widget::CurveEdit& edit, std::uint8_t phase);

/// The control of `option` (its key `key`, default `default_curve`): the
/// curve editor at its own measure (80 x 80 logical pixels, or more when the
/// theme's padding and line height ask for it) at the start of a node that
/// takes whatever room its row gives, so a wide row never stretches the
/// curve.
toolkit::core::Node pressure_curve_control(const application::tracked::Tracked<tool::PressureCurve>& option,
                                           toolkit::widget::PropertyName key, const tool::PressureCurve& default_curve);

}  // namespace ui::panels::brush
