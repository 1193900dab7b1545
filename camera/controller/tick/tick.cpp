/*
 * Runs one frame of navigation: it first drops pointers that are no longer live, then advances
 * whichever animation the state holds. The state is tested afresh at each stage, so a change made
 * by one stage is seen by the next.
 */
#include <algorithm>
#include <limits>

#include "camera/controller/controller.hpp"
#include "camera/depth_range.hpp"
#include "toolkit/core/fatal.hpp"

namespace camera::controller {

Duration add_durations(Duration elapsed, Duration time_step) {
  Duration::rep sum = 0;
  if (__builtin_add_overflow(elapsed.count(), time_step.count(), &sum))
    toolkit::core::fatal("overflow when adding durations");
  return Duration{sum};
}

bool CameraController::tick(CameraScene& scene, Duration time_step) {
  // Time never runs backwards here: a negative step counts as none.
  time_step = std::max(time_step, Duration{0});
  bool changed = false;
  const std::optional<PointerTrackTable> table = scene.pointer_tracks();

  if (const auto* widget = std::get_if<WidgetDrag>(&state); widget && table && !table->is_live(widget->track)) {
    scene.set_navigation(NavigationKind::Ended);
    state = Idle{};
    changed = true;
  }
  if (table) {
    const std::size_t before = touches.size();
    std::erase_if(touches, [&](const Touch& t) { return !table->is_live(t.track); });
    // This may turn a one-finger drag into inertia, which then takes its first step below in the
    // same frame.
    if (touches.size() != before) changed |= end_touch_phase(scene);
  }
  if (std::holds_alternative<Travel>(state)) {
    // `key_mode` dates from the latest event, while the activation binding is read live.
    const bool keys = key_mode.has_value() || (activation && toolkit::core::PlatformInputState::get().is_held(*activation));
    if (keys) {
      scene.set_navigation(NavigationKind::Ended);
      state = Idle{};
      changed = true;
    } else {
      changed |= tick_travel(scene, time_step);
    }
  }
  if (std::holds_alternative<Inertia>(state)) changed |= tick_inertia(scene, time_step);
  // Runs last so that the planes fit the camera where this frame left it.
  changed |= camera_scene_depth_range(scene);
  return changed;
}

}  // namespace camera::controller
