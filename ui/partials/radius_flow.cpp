/*
 * Builds two controls that steer the core's tweak instead of writing a value. Each reads its
 * starting value once, shows it, and captures it in its callbacks: the start of a drag begins the
 * tweak for that kind, each change sends the scaled distance from the starting value, and the
 * commit ends it. The binding therefore serves the display and the limits, and the new radius or
 * flow comes from the core.
 */
#include "ui/partials/radius_flow.hpp"

#include "application/tracked/change_stamp.hpp"
#include "core/state/editor/editor_action.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/slider.hpp"
#include "ui/partials/tool_option_keys.hpp"

namespace ui::partials {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;

namespace {

// The tweak is driven in pixels of pointer travel: a radius step of 0.01
// per pixel becomes half a pixel of tweak, the flow slider's whole length
// 200 pixels.
constexpr float kRadiusTweakScale = 50.0f;
constexpr float kFlowTweakScale = 200.0f;

// `start` and `scale` are captured by value, so the callbacks need neither the state nor the
// control after building. The distance is total, not per step: with flow starting at 0.5, moving
// to 0.75 sends 50 and moving on to 1.0 sends 100.
template <class W>
void tweak_callbacks(W& control, editor::ModalKind kind, float start, float scale) {
  control.callbacks.on_drag_start = tw::value_callback<tw::PropertyBinding<float>>(
      [kind](const tw::PropertyBinding<float>&) { return editor::box_editor_action(editor::BeginModalAtCenter{kind}); });
  control.callbacks.on_change =
      tw::value_callback<tw::PropertyBinding<float>>([start, scale](const tw::PropertyBinding<float>& b) {
        return editor::box_editor_action(editor::TweakDrag{(b.value - start) * scale});
      });
  control.callbacks.on_commit = tw::value_callback<tw::PropertyBinding<float>>(
      [](const tw::PropertyBinding<float>&) { return editor::box_editor_action(editor::EndTweak{}); });
}

}  // namespace

float shown_radius(const core::state::State& state) {
  const auto& radius = state.editor.global_tool_state.radius;
  // The content kind serves directly as an index into the radii; a kind with no slot of its own
  // falls back to slot 0.
  const auto slot = static_cast<std::size_t>(state.editor.interaction_content);
  return slot < radius.size() ? radius[slot].get() : radius[0].get();
}

tk::Node build_radius_property_control(const core::state::State& state, bool vertical) {
  // One reading serves as default, value, start value and origin of the drag, so the distance sent
  // is zero while the field still shows its first value.
  const float r0 = shown_radius(state);
  tw::NumberField<float> field;
  field.record.default_value = tw::ValueBound<float>::constant(r0);
  field.record.minimum = tw::ValueBound<float>::constant(-500.0f);
  field.record.maximum = tw::ValueBound<float>::constant(500.0f);
  field.record.name = keys::single_float;
  // The stamp does not come from the radius option, and the callbacks never read it: they use only
  // the value in the binding.
  field.record.key = application::tracked::ChangeStamp::next();
  field.record.value = r0;
  field.start_value = r0;
  field.vertical = vertical;
  field.keypad_enabled = false;
  tweak_callbacks(field, editor::ModalKind::Radius, r0, kRadiusTweakScale);
  return tk::Node::of<tw::NumberField<float>>(std::move(field)).with_id("radius_property_control");
}

tk::Node build_flow_property_control(float flow, bool vertical) {
  tw::Slider slider;
  slider.record.default_value = tw::ValueBound<float>::constant(1.0f);
  slider.record.minimum = tw::ValueBound<float>::constant(0.0f);
  slider.record.maximum = tw::ValueBound<float>::constant(1.0f);
  slider.record.name = keys::global_tool_state_flow;
  slider.record.key = application::tracked::ChangeStamp::next();
  slider.record.value = flow;
  slider.vertical = vertical;
  // The bounds limit the tweak as well: from a flow of 0.25 it can run from -50 to 150.
  tweak_callbacks(slider, editor::ModalKind::Flow, flow, kFlowTweakScale);
  return tk::Node::of<tw::Slider>(std::move(slider)).with_id("flow_property_control");
}

}  // namespace ui::partials
