// The document the program starts with.

#include "core/state/editor/setup_op.hpp"
#include "core/state/state.hpp"

namespace core::state {

namespace {

// Where every panel's 3D camera starts: above and in front of the model,
// looking at the origin, which it orbits.
constexpr mathlib::Vec3 kStartPosition{2.0f, 1.0f, 0.5f};
constexpr mathlib::Vec3 kStartDirection{-0.8728715f, -0.4364358f, -0.2182179f};

}  // namespace

void open_startup_document(State& state) {
  // Notices already listed (a refused settings file) stay for the user;
  // only what the start-up document posts on its way is put aside.
  std::vector<application::notification::Notification> earlier = state.notifications->take_all();
  const bool had_setup = state.editor.initial_setup.has_value();
  {
    editor::EditorContext ctx = state.editor_context();
    editor::build_startup_document(ctx, state.resource_dir());
  }
  // The pass after the first actions (no demo mesh) saw an empty document
  // and began a set-up; the finished start-up document is not empty, so
  // that set-up is not the user's.
  const core::model::Model& m = state.model;
  if (!had_setup && (!m.domains.custom.empty() || !m.texture_sets.empty() || !m.surfaces.surfaces.empty())) {
    state.editor.initial_setup.reset();
  }
  for (core::model::Panel& panel : state.model.layout.panels) {
    panel.camera_3d.camera.position = kStartPosition;
    panel.camera_3d.camera.forward = kStartDirection;
    panel.camera_3d.origin = mathlib::Vec3{0.0f, 0.0f, 0.0f};
  }
  // One runtime viewport per shown panel, looking through its camera.
  state.sync_viewport_states();
  state.refresh();
  for (auto& posted : state.notifications->take_all()) state.dismissed_notifications.push_back(std::move(posted));
  for (auto& notice : earlier) state.notifications->add(std::move(notice));
  // The start-up document is where the user begins: nothing to undo, and
  // nothing unsaved about it.
  state.history.clear();
  state.history.mark_saved();
}

}  // namespace core::state
