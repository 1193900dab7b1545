/*
 * Converts between the tool's pressure curve and the curve editor's cubic, and builds the control
 * that edits it. The control goes one way with the option's value and default; its three callbacks
 * come back through the reverse conversion, as messages carrying the option's stamp.
 */
#include "ui/panels/brush/pressure_curve.hpp"

#include "toolkit/widget/property/property_change.hpp"

namespace ui::panels::brush {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;

tool::PressureCurve default_radius_curve() { return {{0.33f, 0.665f}, {0.66f, 0.83f}, 0.5f, 1.0f}; }
tool::PressureCurve default_flow_curve() { return {{0.33f, 0.33f}, {0.66f, 0.66f}, 0.0f, 1.0f}; }

tw::CubicCurve to_cubic(const tool::PressureCurve& c) {
  return {.y0 = c.start, .x1 = c.c1.x, .y1 = c.c1.y, .x2 = c.c2.x, .y2 = c.c2.y, .y3 = c.end};
}

// The field order differs: control points come first here, then start and end.
tool::PressureCurve to_pressure_curve(const tw::CubicCurve& c) { return {{c.x1, c.y1}, {c.x2, c.y2}, c.y0, c.y3}; }

std::unique_ptr<tk::Message> curve_change(const tw::CurveEdit& edit, std::uint8_t phase) {
  return std::make_unique<tw::PropertyChange>(tk::box_message<tool::PressureCurve>(to_pressure_curve(edit.record.value)),
                                              edit.record.key, phase);
}

tk::Node pressure_curve_control(const application::tracked::Tracked<tool::PressureCurve>& option, tw::PropertyName key,
                                const tool::PressureCurve& default_curve) {
  tw::CurveEditor editor;
  editor.value.default_value = tw::ValueBound<tw::CubicCurve>::constant(to_cubic(default_curve));
  editor.value.name = key;
  // This stamp returns in the edit's record and becomes the message's address.
  editor.value.key = option.stamp();
  editor.value.value = to_cubic(option.get());
  const auto phase = [](std::uint8_t p) {
    return tw::value_callback<tw::CurveEdit>([p](const tw::CurveEdit& edit) { return curve_change(edit, p); });
  };
  editor.callbacks = {phase(0), phase(1), phase(2)};
  // The row grows its control in both directions; the editor does not grow
  // inside it, so it keeps the square its measure gives.
  tk::Node curve = tk::Node::of<tw::CurveEditor>(std::move(editor));
  curve.layout.align = {0, 1};
  return tk::Node::of<tk::EmptyWidget>().with_child(std::move(curve));
}

}  // namespace ui::panels::brush
