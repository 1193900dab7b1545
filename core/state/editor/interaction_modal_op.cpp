#include "core/state/editor/interaction_modal_op.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>

#include "core/model/layer/layer_stack.hpp"
#include "core/state/editor/surface_select_op.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "core/state/tool/tool_step_snapshot.hpp"
#include "mathlib/color/picked_color.hpp"
#include "support/saturating.hpp"

namespace core::state::editor {

using core::model::ViewportSceneContent;
using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;
using modal::ModalDriver;
using tool::PointerPhase;

namespace {

// ---------------------------------------------------------------------------
// Small helpers

/// The brush radius of the slot `interaction_content` selects.
Tracked<float>* radius_slot(EditorState& editor) {
  const auto slot = static_cast<std::size_t>(editor.interaction_content);
  auto& radius = editor.global_tool_state.radius;
  return slot < radius.size() ? &radius[slot] : nullptr;
}

/// The colour domain: the first domain whose usage is Color or Albedo, the
/// mask domain first, then the custom domains in order.
core::model::Domain* colour_domain(core::model::DomainContainer& domains) {
  const auto slot = domains.find_usage_slots()[0];
  return slot ? domains.domain(*slot) : nullptr;
}

/// What the panel shows; `Scene3d` for an index without a panel.
ViewportSceneContent content_of(const EditorContext& ctx, std::size_t panel) {
  const auto& panels = ctx.model.layout.panels;
  return panel < panels.size() ? panels[panel].content : ViewportSceneContent::Scene3d;
}

bool has_viewport(const EditorContext& ctx, std::size_t panel) {
  return ctx.host.viewport_ray_camera(panel).has_value();
}

/// The drag distance of a radius or flow modal: to the right, or upwards
/// with the vertical setting.
float drag_distance(const EditorContext& ctx, const ModalRuntime& record) {
  if (ctx.host.modal_settings().vertical) return -(record.current_position.y - record.start_position.y);
  return record.current_position.x - record.start_position.x;
}

/// The shortest decimal text that reads back as `v`.
std::string shortest(float v) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("NaN");
}

/// Empties the slot.
void clear_slot(EditorState& editor) {
  editor.interaction = InteractionState::Idle;
  editor.interaction_record = std::monostate{};
}

// ---------------------------------------------------------------------------
// Strokes

/// The tool's share of the stroke's paint context: the asset slots taken at
/// the press. A stroke lays no overlay over the viewport (the overlay shows
/// while the pointer hovers), so none is named.
tool::PaintContextTool paint_context_tool(const tool::ToolStepSnapshot& snapshot) {
  tool::PaintContextTool out;
  out.slots = snapshot.asset_slots ? &*snapshot.asset_slots : nullptr;
  return out;
}

bool is_partial_visibility(const ToolStroke& stroke) {
  return stroke.snapshot && tool::tool_kind_code(stroke.snapshot->tool) == static_cast<std::uint8_t>(ToolKind::PartialVisibility);
}

/// Ends the running stroke without a history step of its own: the
/// snapshot goes (a paint worker still running is joined), the slot empties
/// and the viewports drop the stroke's previews.
void end_stroke(EditorContext& ctx) {
  bool refresh_all = false;
  if (ToolStroke* stroke = ctx.editor.running_stroke()) {
    refresh_all = is_partial_visibility(*stroke);
    stroke->snapshot.reset();
  }
  clear_slot(ctx.editor);
  ctx.host.reset_tool_previews(refresh_all);
}

/// One sample of the running stroke. `sample_panel` is the panel the sample
/// came from; the stroke keeps painting its own panel's texture set and
/// layer.
void stroke_step(EditorContext& ctx, std::size_t sample_panel, const PointerSample& sample) {
  ToolStroke& stroke = *ctx.editor.running_stroke();
  const ViewportSceneContent content = content_of(ctx, sample_panel);
  stroke.last_sample = PointerAnchor{{sample.x, sample.y}, stroke.panel, std::bit_cast<std::uint32_t>(sample.distance)};

  auto& model = ctx.model;
  const auto active = model.surfaces.active_surface_idx;
  const bool surface_ok = active && *active < model.surfaces.surfaces.size();
  core::model::MeshSurface* paint_surface = nullptr;
  if (surface_ok && content == ViewportSceneContent::Scene3d) paint_surface = &model.surfaces.surfaces[*active];
  if (surface_ok && content == ViewportSceneContent::Uv2d) paint_surface = &model.surfaces.uv_plane;

  tool::ToolContext context;
  const mathlib::camera::Camera* camera = paint_surface ? ctx.host.tool_viewport(stroke.panel, context.query) : nullptr;
  core::model::TextureSet* texture_set =
      stroke.texture_set < model.texture_sets.size() ? &model.texture_sets[stroke.texture_set] : nullptr;
  core::model::layer::CanvasLayer* layer =
      texture_set && stroke.layer < texture_set->layers.size() ? &texture_set->layers[stroke.layer] : nullptr;
  if (!paint_surface || !camera || !layer || !stroke.snapshot) {
    end_stroke(ctx);
    return;
  }
  tool::Tool& tool = stroke.snapshot->tool;
  std::optional<core::model::layer::LayerStackView> layers;
  if (tool::tool_kind_code(tool) == static_cast<std::uint8_t>(ToolKind::Sampler))
    layers = core::model::layer::LayerStackView::of_texture_set(*texture_set);

  const GlobalToolState& global = ctx.editor.global_tool_state;
  const tool::PaintContextSources sources{
      .brush_radius = std::span<const Tracked<float>, 3>(global.radius),
      .flow = global.flow,
      .stencil_opacity = global.stencil_opacity,
      .assets = ctx.assets,
      .tool = paint_context_tool(*stroke.snapshot),
      .domains = model.domains,
      .views = context.query.views,
      .viewport_size = context.query.size,
      .stencil = ctx.host.viewport_stencil(stroke.panel).value_or(tool::StencilPlacement{}),
      .panel_kind = content,
      .active_layer = layer,
  };
  context.targets = tool::collect_tool_targets(model.domains, *layer);
  context.active_surface_index = *active;
  context.paint = std::make_shared<const tool::PaintContext>(tool::build_paint_context(sources));
  context.history = &ctx.history;
  context.paint_surface = paint_surface;
  context.surface = &model.surfaces.surfaces[*active];
  context.domains = &model.domains;
  context.layer = layer;
  context.texture_set = texture_set;
  context.texture_set_index = stroke.texture_set;
  context.layer_index = stroke.layer;
  context.layer_resolution = layer->resolution;
  context.content = content;
  context.layers = layers ? &*layers : nullptr;
  context.camera = camera;
  // The notification list outlives every stroke (the core state owns it,
  // and a stroke's worker is joined before the stroke ends): the context
  // borrows it.
  context.notifications = std::shared_ptr<application::notification::Notifications>(
      std::shared_ptr<void>{}, &ctx.notifications);

  tool::ToolSteps steps;
  tool::ToolStepResult result = tool::dispatch_tool_step(tool, context, sample, steps);
  if (!result.finished) return;
  if (result.recorder) ctx.history.push(std::move(result.recorder));
  end_stroke(ctx);
}

/// Starts a tool stroke at a press in panel `panel`. False when nothing
/// started (no tool, no target, a busy tool, no viewport, a failed tool
/// blit).
bool start_tool_stroke(EditorContext& ctx, std::size_t panel, const PointerSample& sample, GpuAccess& gpu) {
  // A view still coasting would move under the stroke: it stops here, and
  // the tool sees the cameras as they are now.
  ctx.host.camera_interaction_hook(panel);
  const ToolChoice::ToolRef active_tool = ctx.editor.tools.active;
  if (!active_tool) return false;

  auto& model = ctx.model;
  const auto active = model.surfaces.active_surface_idx;
  if (!active || *active >= model.surfaces.surfaces.size()) return false;
  const auto set_index = model.surfaces.surfaces[*active].texture_set_idx;
  if (!set_index || *set_index >= model.texture_sets.size()) return false;
  const auto layer_index = model.texture_sets[*set_index].active_layer_idx;
  if (!layer_index || *layer_index >= model.texture_sets[*set_index].layers.size()) return false;
  if (!has_viewport(ctx, panel)) return false;

  // The interface edits the tool's options under its write lock: a press
  // that finds it busy is lost rather than waiting.
  std::shared_ptr<tool::ToolStepSnapshot> snapshot;
  std::uint8_t kind = 0;
  {
    std::shared_lock lock(active_tool->lock, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    kind = active_tool->kind();
    std::optional<tool::AssetSlots> slots;
    if (const tool::AssetSlots* held = active_tool->options.asset_slots()) slots = *held;
    snapshot = std::make_shared<tool::ToolStepSnapshot>(
        tool::ToolStepSnapshot{tool::build_tool(active_tool->options), std::move(slots)});
  }
  if (panel >= model.layout.panels.size()) return false;
  if (!ctx.host.prepare_tool_views(panel, content_of(ctx, panel), tool::needs_tool_blit(kind), gpu)) return false;

  if (ctx.editor.running_stroke()) finish_tool_stroke(ctx);
  ctx.editor.interaction_record = ToolStroke{std::nullopt, std::move(snapshot), panel, *set_index, *layer_index, sample.phase};
  ctx.editor.interaction = InteractionState::ToolStroke;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Modal actions

void begin_modal(EditorContext& ctx, ModalKind kind) {
  const auto previous = std::exchange(ctx.editor.pending_modal, kind);
  if (previous == kind || ctx.host.modal_settings().ends_on_pointer_release) return;
  if (const auto& anchor = ctx.editor.last_pointer)
    start_modal(ctx, anchor->panel, anchor->position.x, anchor->position.y, kind, ModalDriver::Pointer);
}

void cancel_modal(EditorContext& ctx) {
  if (!ctx.host.modal_settings().ends_on_pointer_release && ctx.editor.running_modal()) clear_slot(ctx.editor);
  ctx.editor.pending_modal.reset();
}

void begin_modal_at_center(EditorContext& ctx, ModalKind kind) {
  ctx.editor.pending_modal = kind;
  const auto& anchor = ctx.editor.last_pointer;
  if (!anchor) return;
  const auto view = ctx.host.viewport_ray_camera(anchor->panel);
  if (!view) return;
  start_modal(ctx, anchor->panel, static_cast<float>(view->render_size.x) * 0.5f,
              static_cast<float>(view->render_size.y) * 0.5f, kind, ModalDriver::Tweak);
}

void tweak_drag(EditorContext& ctx, float delta) {
  ModalRuntime* running = ctx.editor.running_modal();
  if (!running || running->driver != ModalDriver::Tweak) return;
  running->moved = true;
  running->current_position = running->start_position + Vec2{delta, delta};
  update_modal(ctx, ModalRuntime(*running));
}

void end_tweak(EditorContext& ctx) {
  if (ctx.editor.running_modal()) clear_slot(ctx.editor);
  else if (ctx.editor.interaction == InteractionState::PointerModal || ctx.editor.interaction == InteractionState::TweakModal)
    ctx.editor.interaction = InteractionState::Idle;
  ctx.editor.pending_modal.reset();
}

// ---------------------------------------------------------------------------
// Modal start and update

bool start_modal(EditorContext& ctx, std::size_t panel, float x, float y, ModalKind kind, ModalDriver driver) {
  if (!has_viewport(ctx, panel)) return false;
  ModalRuntime record;
  record.panel = panel;
  record.start_position = Vec2{x, y};
  record.current_position = Vec2{x, y};
  if (const core::model::Domain* domain = colour_domain(ctx.model.domains)) {
    const auto& c = domain->paint_color.borrow()->primary.get().rgba;
    record.start_color = Vec4{c.r, c.g, c.b, c.a};
  }
  const tool::StencilPlacement stencil = ctx.host.viewport_stencil(panel).value_or(tool::StencilPlacement{});
  record.start_stencil_offset = stencil.offset;
  record.start_stencil_rotation = stencil.rotation;
  record.start_stencil_scale = stencil.size;
  if (const Tracked<float>* radius = radius_slot(ctx.editor)) record.start_radius = radius->get();
  record.start_flow = ctx.editor.global_tool_state.flow.get();
  record.kind = kind;
  record.driver = driver;

  // A stroke still running ends first, keeping what it painted undoable.
  if (ctx.editor.running_stroke()) finish_tool_stroke(ctx);
  ctx.editor.interaction_record = record;
  ctx.editor.interaction = driver == ModalDriver::Tweak ? InteractionState::TweakModal : InteractionState::PointerModal;
  ctx.host.print_line(std::string("Start modal runtime: ") + std::string(modal::modal_kind_name(kind)));
  update_modal(ctx, record);
  return true;
}

void update_modal(EditorContext& ctx, const ModalRuntime& record) {
  switch (record.kind) {
    case ModalKind::Radius: {
      Tracked<float>* radius = radius_slot(ctx.editor);
      if (const auto value = radius_from_drag(ctx, record); value && radius) radius->overwrite(*value);
      return;
    }
    case ModalKind::Flow: {
      const float flow = std::clamp(record.start_flow + drag_distance(ctx, record) / 200.0f, 0.0f, 1.0f);
      ctx.editor.global_tool_state.flow.overwrite(flow);
      return;
    }
    case ModalKind::StencilPosition: {
      auto stencil = ctx.host.viewport_stencil(record.panel);
      if (!stencil) return;
      stencil->offset = record.start_stencil_offset + (record.current_position - record.start_position);
      ctx.host.set_viewport_stencil(record.panel, *stencil);
      return;
    }
    case ModalKind::StencilRotation: {
      auto stencil = ctx.host.viewport_stencil(record.panel);
      const auto view = ctx.host.viewport_ray_camera(record.panel);
      if (!stencil || !view) return;
      const Vec2 centre{static_cast<float>(view->render_size.x) * 0.5f + record.start_stencil_offset.x,
                        static_cast<float>(view->render_size.y) * 0.5f + record.start_stencil_offset.y};
      const Vec2 a = record.start_position - centre;
      const Vec2 b = record.current_position - centre;
      stencil->rotation = record.start_stencil_rotation + std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
      stencil->size = std::max(mathlib::length(b) / std::max(mathlib::length(a), 0.001f) * record.start_stencil_scale, 1.0f);
      ctx.host.set_viewport_stencil(record.panel, *stencil);
      return;
    }
    case ModalKind::SurfaceActivateFocus:
      // Picks once, where the modal started.
      if (!record.moved && content_of(ctx, record.panel) == ViewportSceneContent::Scene3d)
        pick_surface(ctx, record.panel, record.current_position);
      return;
    case ModalKind::ReferenceBoardSampler: {
      ctx.host.print_line("Sampled color: Vec2(" + shortest(record.current_position.x) + ", " +
                          shortest(record.current_position.y) + ")");
      const auto sample = sample_reference_board(ctx, record.panel, record.current_position.x, record.current_position.y);
      if (!sample) return;
      core::model::Domain* domain = colour_domain(ctx.model.domains);
      if (!domain) return;
      const mathlib::color::PickedColor picked(mathlib::color::Color{sample->x, sample->y, sample->z, sample->w});
      domain->paint_color.borrow_mut()->primary.set(picked);
      return;
    }
  }
}

std::optional<float> radius_from_drag(const EditorContext& ctx, const ModalRuntime& record) {
  if (record.panel >= ctx.model.layout.panels.size()) return std::nullopt;
  const auto view = ctx.host.viewport_ray_camera(record.panel);
  if (!view) return std::nullopt;
  // The depth is measured at the surface point under the start pixel, or
  // at the world origin where no surface lies there.
  const Vec3 point = ctx.host
                         .pick_position(record.panel, support::floor_to_i32(record.start_position.x),
                                        support::floor_to_i32(record.start_position.y))
                         .value_or(Vec3{0.0f, 0.0f, 0.0f});
  const float per_pixel = mathlib::camera::world_units_per_pixel(
      view->camera, point, mathlib::camera::Viewport{view->render_size.x, view->render_size.y});
  // 0 in the degenerate cases (no width, the point at or behind the
  // camera); an orthographic view of no size converts nothing either.
  std::optional<float> units_per_pixel;
  if (per_pixel > 0.0f && std::isfinite(per_pixel)) units_per_pixel = per_pixel;
  const float pixels = units_per_pixel ? record.start_radius / *units_per_pixel : 0.0f;
  const float radius = units_per_pixel ? (pixels + drag_distance(ctx, record)) * *units_per_pixel : 0.0f;
  return std::max(radius, 1e-4f);
}

std::optional<Vec4> sample_reference_board(const EditorContext& ctx, std::size_t panel, float x, float y) {
  const auto view = ctx.host.viewport_ray_camera(panel);
  if (!view) return std::nullopt;
  const Vec3 at = view->camera.ray_origin(Vec2{x, y}, mathlib::camera::Viewport{view->render_size.x, view->render_size.y});
  const auto& images = ctx.model.references.images;
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    const auto& image = *it;
    if (!image.visible) continue;
    const float width = static_cast<float>(image.resolution.x);
    const float height = static_cast<float>(image.resolution.y);
    if (!(image.position.x <= at.x && at.x < image.position.x + width * image.scale && image.position.y <= at.y &&
          at.y < image.position.y + height * image.scale))
      continue;
    const std::uint64_t column = std::min<std::uint64_t>(
        support::saturating_cast<std::uint32_t>((at.x - image.position.x) / image.scale), image.resolution.x - 1);
    const std::uint64_t row = std::min<std::uint64_t>(
        support::saturating_cast<std::uint32_t>((at.y - image.position.y) / image.scale), image.resolution.y - 1);
    // Image rows run from the top, board y upwards.
    const std::uint64_t index = (image.resolution.y - 1 - row) * image.resolution.x + column;
    if (index >= image.pixels.size()) return std::nullopt;
    const auto& p = image.pixels[index];
    return Vec4{p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, p.a / 255.0f};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The viewport interaction

void run_viewport_interaction(EditorContext& ctx, std::size_t panel, const PointerSample& sample, GpuAccess& gpu) {
  auto& panels = ctx.model.layout.panels;
  if (panel >= panels.size()) return;
  EditorState& editor = ctx.editor;
  // The camera claims gestures that begin while its navigation key is held.
  // A stroke or modal already running keeps the pointer up to its release
  // whatever keys go down meanwhile: the camera does not move until the
  // editor is idle again, so a claimed release would leave the stroke
  // running and the navigation waiting for it.
  if (editor.interaction == InteractionState::Idle && ctx.host.camera_claims_pointer(panel)) return;

  const PointerPhase phase = tool::pointer_phase(sample.phase);
  const Vec2 position{sample.x, sample.y};
  if (has_viewport(ctx, panel)) {
    const PointerAnchor anchor{position, panel, std::bit_cast<std::uint32_t>(sample.distance)};
    editor.last_pointer = anchor;
    if (phase == PointerPhase::Hover || phase == PointerPhase::Release) editor.last_hover_pointer = anchor;
  }

  if (editor.interaction == InteractionState::Idle && phase == PointerPhase::Hover)
    ctx.host.refresh_tool_views(panel, panels[panel].content, gpu);

  if (editor.interaction == InteractionState::Idle && phase == PointerPhase::Press) {
    editor.interaction_content = panels[panel].content;
    bool started = false;
    if (panels[panel].content == ViewportSceneContent::ReferenceBoard)
      started = start_modal(ctx, panel, position.x, position.y, ModalKind::ReferenceBoardSampler, ModalDriver::Pointer);
    else if (editor.pending_modal)
      started = start_modal(ctx, panel, position.x, position.y, *editor.pending_modal, ModalDriver::Pointer);
    else
      started = start_tool_stroke(ctx, panel, sample, gpu);
    if (!started) return;
  }

  if (editor.running_stroke()) {
    stroke_step(ctx, panel, sample);
    return;
  }

  ModalRuntime* running = editor.running_modal();
  if (!running || running->driver != ModalDriver::Pointer) return;
  running->moved = true;
  running->current_position = position;
  update_modal(ctx, ModalRuntime(*running));
  if (phase == PointerPhase::Release && ctx.host.modal_settings().ends_on_pointer_release) {
    clear_slot(editor);
    editor.pointer_modal_flag = false;
  }
}

// ---------------------------------------------------------------------------
// Ending a stroke

void finish_tool_stroke(EditorContext& ctx) {
  ToolStroke* stroke = ctx.editor.running_stroke();
  if (!stroke) {
    if (ctx.editor.interaction == InteractionState::ToolStroke) clear_slot(ctx.editor);
    return;
  }
  if (!stroke->last_sample) {
    end_stroke(ctx);
    return;
  }
  // The release the stroke never got, where its pointer last was.
  PointerSample release;
  release.x = stroke->last_sample->position.x;
  release.y = stroke->last_sample->position.y;
  release.distance = std::bit_cast<float>(stroke->last_sample->value);
  release.phase = static_cast<std::uint8_t>(PointerPhase::Release);
  stroke_step(ctx, stroke->panel, release);
  // A tool that does not end at a release still ends here.
  if (ctx.editor.running_stroke()) end_stroke(ctx);
}

// ---------------------------------------------------------------------------
// Camera navigation

void apply_camera_input(EditorContext& ctx, std::size_t panel, const CameraInputEvent& event) {
  if (ctx.editor.interaction != InteractionState::Idle) return;
  ctx.host.navigate_camera(panel, event);
  ctx.host.sync_panel_cameras();
}

void apply_camera_widget_command(EditorContext& ctx, std::size_t panel, const CameraWidgetCommand& command) {
  if (ctx.editor.interaction != InteractionState::Idle) return;
  const auto& panels = ctx.model.layout.panels;
  if (panel >= panels.size() || panels[panel].content != ViewportSceneContent::Scene3d) return;
  ctx.host.apply_camera_widget_command(panel, command);
  ctx.host.sync_panel_cameras();
}

void apply_camera_key(EditorContext& ctx, const CameraInputEvent& event, GpuAccess& gpu) {
  if (ctx.editor.interaction != InteractionState::Idle) return;
  for (std::size_t panel = 0; panel < ctx.model.layout.panels.size(); ++panel) ctx.host.navigate_camera(panel, event);
  ctx.host.sync_panel_cameras();
  ctx.host.render_display(gpu);
}

}  // namespace core::state::editor
