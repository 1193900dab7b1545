// What the core state does for the editor's viewport interaction, modals
// and camera actions: the tool instances' kinds, the modal settings, the
// camera controllers' claims on pointer samples, the viewports' cameras,
// stencils, pick records and tool views, the tool blit before a stroke and
// the previews after it.

#include <mutex>
#include <shared_mutex>
#include <variant>

#include "core/state/gpu_access.hpp"
#include "core/state/state.hpp"
#include "core/state/tool/builtin_presets.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/tool/viewport_query.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/framing.hpp"
#include "core/state/viewport/tool/tool_blit.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state {

namespace tk = toolkit::core;

// Replaces the whole preset list and forgets the slots, the selection and the active tool. The new
// paint brushes then supply the first active tool and, in preset order, the previews.
void State::load_builtin_presets() {
  editor::ToolChoice& tools = editor.tools;
  tools.presets = tool::build_builtin_presets();
  tools.slots = {};
  tools.selected = nullptr;
  tools.active = nullptr;
  // Emptied before the loop appends to it: otherwise a second load would keep the previews of the
  // presets just replaced.
  render_hooks.brush_previews.clear();
  for (const auto& preset : tools.presets) {
    // The kind and the options are read under the preset's shared lock, held for one pass of the
    // loop only, so no two presets are locked at once.
    std::shared_lock lock(preset->lock);
    const auto* brush = preset->options.get_if<tool::PaintBrushOptions>();
    if (!brush) continue;
    // The first paint brush is chosen and in use at start.
    if (!tools.active && preset->kind() == static_cast<std::uint8_t>(editor::ToolKind::PaintBrush)) {
      tools.selected = preset;
      tools.active = preset;
    }
    if (brush->preview) render_hooks.brush_previews.push_back(brush->preview);
  }
}

// Takes the preset's shared lock itself, so the caller must not hold that preset's lock
// exclusively. The byte is cast without a range check, and the result is never empty.
std::optional<editor::ToolKind> State::tool_kind_of(const tool::ToolPreset& tool) const {
  std::shared_lock lock(tool.lock);
  return static_cast<editor::ToolKind>(tool.kind());
}

editor::ModalSettings State::modal_settings() const {
  editor::ModalSettings out;
  if (!settings.settings) return out;
  auto s = settings.settings->try_borrow();
  // Without settings, or while they cannot be borrowed, the modal gets the default `ModalSettings`
  // instead of waiting.
  if (!s) return out;
  out.ends_on_pointer_release = (*s)->tool.modal_control_behavior.get() == settings::ModalControlBehavior::OnPoinerDown;
  out.vertical = (*s)->tool.modal_tweak_direction.get() == settings::ModalTweakDirection::Vertical;
  return out;
}

void State::print_line(std::string_view line) {
  if (environment_.print_line) environment_.print_line(line);
}

// A camera claims the pointer in three cases: its activation input is held now, it is in key mode,
// or a drag or widget drag has already begun. The last case keeps the claim after the activation
// input is let go in mid-drag.
bool State::camera_claims_pointer(std::size_t panel) {
  auto& panels = model.layout.panels;
  if (panel >= panels.size()) return false;
  const auto& controller = viewport::panel_runtime(panels[panel]).controller;
  if (controller.activation && tk::PlatformInputState::get().is_held(*controller.activation)) return true;
  if (controller.key_mode) return true;
  return std::holds_alternative<camera::controller::Drag>(controller.state) ||
         std::holds_alternative<camera::controller::WidgetDrag>(controller.state);
}

void State::sync_panel_cameras() { (void)viewport::camera_interaction_hook(model, render.viewports, std::nullopt); }

void State::camera_interaction_hook(std::size_t panel) {
  (void)viewport::camera_interaction_hook(model, render.viewports, panel);
}

std::optional<tool::StencilPlacement> State::viewport_stencil(std::size_t panel) const {
  if (panel >= render.viewports.size()) return std::nullopt;
  const auto& v = render.viewports[panel];
  return tool::StencilPlacement{v.stencil_offset, v.stencil_rotation, v.stencil_scale};
}

void State::set_viewport_stencil(std::size_t panel, const tool::StencilPlacement& stencil) {
  if (panel >= render.viewports.size()) return;
  auto& v = render.viewports[panel];
  v.stencil_offset = stencil.offset;
  v.stencil_rotation = stencil.rotation;
  // The placement's `size` is the viewport's `stencil_scale`; `viewport_stencil` maps it back the
  // same way, so the two must change together.
  v.stencil_scale = stencil.size;
}

// Reads what the last tool blit left in the first slot and renders nothing itself. Empty for an
// unknown panel, a viewport without slots, a point without a pixel, or a pixel that shows no
// triangle.
std::optional<mathlib::Vec3> State::pick_position(std::size_t panel, std::int32_t x, std::int32_t y) const {
  if (panel >= render.viewports.size() || render.viewports[panel].tool_blit_slots.empty()) return std::nullopt;
  const tool::ToolBlitPixel* pixel = render.viewports[panel].tool_blit_slots[0].pixel_at(x, y);
  if (!pixel || !pixel->has_triangle()) return std::nullopt;
  return pixel->position;
}

namespace {

// The flag alone is not enough: views rendered at 800 by 600 stop being ready once the render size
// is 1024 by 768, and likewise once the camera differs.
bool tool_views_ready(const viewport::Viewport& v) {
  return v.tool_blit_ready && v.tool_blit_camera == v.render_camera && v.tool_blit_size == v.render_size;
}

// Renders the viewport's tool views; they are ready when it rendered.
viewport::ToolBlitOutcome render_tool_views(viewport::Viewport& v, core::model::ViewportSceneContent content,
                                        const core::model::Model& model, editor::GpuAccess& gpu) {
  // Cleared before the run, so that any outcome other than `Rendered` leaves the views not ready,
  // even if they were ready before.
  v.tool_blit_ready = false;
  const viewport::ToolBlitOutcome outcome = viewport::ToolBlit::run(
      {v.tool_blit_slots, v.tool_preview, v.tool_blit_pipelines, v.render_size, v.render_camera, content}, model,
      gpu.gpu_state);
  if (outcome == viewport::ToolBlitOutcome::Rendered) {
    v.tool_blit_ready = true;
    // The camera and size of this run are kept for `tool_views_ready` to compare with later ones.
    v.tool_blit_camera = v.render_camera;
    v.tool_blit_size = v.render_size;
  }
  return outcome;
}

}  // namespace

bool State::prepare_tool_views(std::size_t panel, core::model::ViewportSceneContent content, bool run_tool_blit,
                               editor::GpuAccess& gpu) {
  if (panel >= render.viewports.size()) return false;
  viewport::Viewport& v = render.viewports[panel];
  v.ensure_targets();
  // The tools that sample the layer on screen need fresh views at every
  // press; the others need them only for the surface under the pointer and
  // go on with the views they have when these are ready or the GPU is not
  // there.
  if (run_tool_blit) return render_tool_views(v, content, model, gpu) == viewport::ToolBlitOutcome::Rendered;
  // The outcome is not passed on: without `run_tool_blit` the result is true for every existing
  // panel, even when nothing was rendered.
  if (!tool_views_ready(v)) render_tool_views(v, content, model, gpu);
  return true;
}

void State::refresh_tool_views(std::size_t panel, core::model::ViewportSceneContent content, editor::GpuAccess& gpu) {
  if (panel >= render.viewports.size()) return;
  viewport::Viewport& v = render.viewports[panel];
  if (!tool_views_ready(v)) render_tool_views(v, content, model, gpu);
}

// Fills `query` with pointers into the viewport and returns its camera in place, so neither may
// outlive the viewport. For an unknown panel the result is null and `query` stays untouched.
const mathlib::camera::Camera* State::tool_viewport(std::size_t panel, tool::ViewportQuery& query) {
  if (panel >= render.viewports.size()) return nullptr;
  viewport::Viewport& v = render.viewports[panel];
  query = tool::ViewportQuery{v.tool_blit_slots, v.render_size, &v.dirty, &v.tool_preview};
  return &v.render_camera;
}

void State::reset_tool_previews(bool refresh_all) {
  // With the flag down, the next `prepare_tool_views` or `refresh_tool_views` renders again even
  // though camera and size are unchanged.
  for (auto& v : render.viewports) v.tool_blit_ready = false;
  viewport::invalidate_viewport_displays(render.viewports, model.texture_sets);
  if (refresh_all) viewport::refresh_viewports(render.viewports, true);
}

void State::navigate_camera(std::size_t panel, const editor::CameraInputEvent& event) {
  static const tk::TrackList no_tracks;
  // `frame_tracks_` is set only while `handle_message` applies an editor action; at other times
  // the controller gets an empty track list.
  navigate_camera(panel, event, frame_tracks_ ? *frame_tracks_ : no_tracks);
}

}  // namespace core::state
