// The post-action pass: after every editor action, property change, history
// command and document command, the parts of the core state derived from the
// document are brought up to date. It records nothing in the history. Its
// steps run in a fixed order, later ones relying on earlier ones:
//   1. an empty document (no domain of its own, no texture set, no surface)
//      without a set-up in progress gets a fresh initial document set-up;
//   2. surfaces: which are shown (mute and solo), then every surface with
//      pending changes is rebuilt, the UV plane surface last;
//   3. every panel's camera controller takes the camera-control settings
//      (skipped while the settings are being changed);
//   4. every texture set's display tile marks follow its display size;
//   5. the UV plane surface follows the active surface's texture set (built
//      at once when made anew), and the panels are drawn again in full when
//      what it shows changed;
//   6. the UV plane takes the active surface's UV symmetry;
//   7. paint brush presets without a preview get one rendered;
//   8. the performance settings reach the process-wide flags the brush and
//      the camera read, and the state's low-memory flag.

#include "core/model/surface/rebuild.hpp"
#include "core/state/editor/operation.hpp"
#include "core/state/state.hpp"
#include "core/state/tool/brush_preview.hpp"
#include "core/state/tool/utils/raster_cache.hpp"
#include "core/state/viewport/camera_scene.hpp"

namespace core::state {

namespace {

// The active surface, when the index names one.
const core::model::MeshSurface* active_surface(const core::model::Model& model) {
  const auto& surfaces = model.surfaces;
  if (!surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size()) return nullptr;
  return &surfaces.surfaces[*surfaces.active_surface_idx];
}

// A 2D frame (columns: two axes and the origin) lifted into 3D with z kept.
mathlib::Mat4 lift_uv_frame(const mathlib::Mat3& m) {
  mathlib::Mat4 r;
  r.cols[0] = {m.cols[0].x, m.cols[0].y, m.cols[0].z, 0.0f};
  r.cols[1] = {m.cols[1].x, m.cols[1].y, m.cols[1].z, 0.0f};
  r.cols[2] = {0.0f, 0.0f, 1.0f, 0.0f};
  r.cols[3] = {m.cols[2].x, m.cols[2].y, 0.0f, 1.0f};
  return r;
}

}  // namespace

void State::refresh() {
  if (model.domains.custom.empty() && model.texture_sets.empty() && model.surfaces.surfaces.empty() &&
      !editor.initial_setup) {
    editor.initial_setup.emplace();
  }

  // Failures stay on the surfaces (their build error); a surface that does
  // not build is simply not drawn or picked.
  (void)core::model::surface::rebuild_surfaces(model);

  if (settings.settings) {
    if (auto s = settings.settings->try_borrow()) {
      for (core::model::Panel& panel : model.layout.panels) {
        auto& controller = viewport::panel_runtime(panel).controller;
        // The viewport panels hand the wheel and trackpad to the controller
        // (there is no other way to zoom with the wheel): the settings
        // leave that switch as it is.
        const bool gestures = controller.gestures_enabled;
        controller.apply_settings((*s)->camera_control);
        controller.gestures_enabled = gestures;
      }
    }
  }

  for (core::model::TextureSet& set : model.texture_sets) core::model::refresh_display_tiles(set);

  const core::model::MeshSurface* active = active_surface(model);
  if (editor::rebuild_uv_plane_surface(editor.uv_plane_cache, model.surfaces.uv_plane,
                                       active ? active->texture_set_idx : std::nullopt, model.texture_sets)) {
    // The action's display step drew the panels from the plane this one
    // replaces: their pick maps and tool views are made again.
    reset_tool_previews(true);
  }
  if (active) {
    core::model::SymmetryConfig& plane = model.surfaces.uv_plane.symmetry;
    plane.local_space = lift_uv_frame(active->symmetry.uv_local_space);
    plane.axis[0] = active->symmetry.uv_axis[0];
    plane.axis[1] = active->symmetry.uv_axis[1];
  }

  for (const auto& preset : editor.tools.presets)
    if (preset) (void)tool::refresh_brush_preview(*preset);

  if (settings.settings) {
    // Nothing changes the settings while the pass runs: a held exclusive
    // borrow here is a broken invariant and ends the program.
    auto s = settings.settings->borrow();
    const auto target = s->performance.optimization_target.get();
    tool::set_memory_usage_optimization(target == settings::OptimizationTarget::MemoryUsage);
    viewport::set_fast_viewport_navigation(s->performance.use_fast_viewport_navigation.get());
    low_memory = target != settings::OptimizationTarget::Performance;
  }
}

}  // namespace core::state
