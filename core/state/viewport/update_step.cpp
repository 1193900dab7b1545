#include "core/state/viewport/update_step.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "core/model/layer/canvas.hpp"
#include "core/model/model.hpp"
#include "core/state/tool/dab_spacing.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_step_snapshot.hpp"
#include "core/state/viewport/asset_textures.hpp"
#include "core/state/viewport/cursors.hpp"
#include "core/state/viewport/stencil_overlay.hpp"
#include "core/state/viewport/viewport.hpp"
#include "draw/shape_canvas_shapes.hpp"
#include "mathlib/camera/camera.hpp"

namespace core::state::viewport {
namespace {

using core::model::ViewportSceneContent;
using mathlib::Vec2;
using mathlib::Vec3;

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}
// (0.3, 0.3, 0.3, 0.3) packed: the unobtrusive grey of tracks and the
// starting radius.
constexpr std::uint32_t kTrackGrey = rgba(77, 77, 77, 77);
constexpr std::uint32_t kAccentBlue = rgba(0, 100, 200, 255);
constexpr std::uint32_t kWhite = rgba(255, 255, 255, 255);

std::uint32_t grey_of(float alpha) {
  const std::uint32_t a = model::layer::quantize_unit_byte(alpha);
  return rgba(a, a, a, a);
}

// Empties the panel's lists and points them at this frame's view (the size,
// camera and scale the overlay object copied in). Nothing while the cell is
// in use.
void clear_lists(Viewport& viewport) {
  auto lists = viewport.overlay_lists.try_borrow_mut();
  if (!lists) return;
  render::OverlayLists& l = **lists;
  l.clear();
  const draw::ViewportView screen{l.render_size[0], l.render_size[1], l.display_scale};
  l.viewport.set_view(screen);
  l.images.set_view(screen);
  l.scene.set_view(draw::SceneView{l.render_size[0], l.render_size[1], l.camera, l.display_scale});
}

// ---------------------------------------------------------------------------
// Modal feedback

// `world` world units at `point` as pixels of a viewport of `size`; 0 where
// the camera cannot say.
float world_to_pixels(const mathlib::camera::Camera& camera, Vec3 point, mathlib::IVec2 size, float world) {
  const float per_pixel = mathlib::camera::world_units_per_pixel(camera, point, {size.x, size.y});
  return per_pixel == 0.0f ? 0.0f : world / per_pixel;
}

// The surface point under the modal's start pixel, or the world origin.
Vec3 depth_point(const Viewport& viewport, Vec2 start) {
  if (viewport.tool_blit_slots.empty()) return {};
  const tool::ToolBlitPixel* cell = tool::pick_record_at(viewport.tool_blit_slots[0], start.x, start.y);
  return cell != nullptr && cell->has_triangle() ? cell->position : Vec3{};
}

bool add_radius_feedback(const ViewportUpdateSources& sources, const modal::ModalRuntime& modal, bool add) {
  if (!sources.radius_from_drag) return false;
  const std::optional<float> radius = sources.radius_from_drag(modal);
  const auto& panels = sources.model.layout.panels;
  if (!radius || modal.panel >= panels.size() || modal.panel >= sources.viewports.size()) return false;
  Viewport& viewport = sources.viewports[modal.panel];
  const mathlib::camera::Camera camera = panel_render_camera(panels[modal.panel]);
  const Vec3 point = depth_point(viewport, modal.start_position);
  const float start = world_to_pixels(camera, point, viewport.render_size, modal.start_radius);
  const float now = world_to_pixels(camera, point, viewport.render_size, *radius);
  auto lists = viewport.overlay_lists.try_borrow_mut();
  if (!lists) return false;
  if (!add) return true;
  draw::ShapeDrawList& screen = (*lists)->viewport;
  const Vec2 at = modal.start_position;
  screen.push_circle({at.x, at.y, start, 2, 0, kTrackGrey});
  screen.push_circle({at.x, at.y, now, 4, 2, kAccentBlue});
  return true;
}

void push_segment(draw::ShapeDrawList& screen, Vec2 a, Vec2 b, std::uint32_t width, std::uint32_t outline,
                  std::uint32_t color) {
  const Vec2 points[2] = {a, b};
  screen.push_lines({points, width, outline, color});
}

bool add_flow_feedback(const ViewportUpdateSources& sources, const modal::ModalRuntime& modal, bool add) {
  if (modal.panel >= sources.viewports.size()) return false;
  auto lists = sources.viewports[modal.panel].overlay_lists.try_borrow_mut();
  if (!lists) return false;
  if (!add) return true;
  const float distance = sources.vertical_tweak ? -(modal.current_position.y - modal.start_position.y)
                                                : modal.current_position.x - modal.start_position.x;
  const float flow = std::clamp(modal.start_flow + distance / 200.0f, 0.0f, 1.0f);
  draw::ShapeDrawList& screen = (*lists)->viewport;
  const float x = modal.start_position.x, y = modal.start_position.y;
  push_segment(screen, {x - 150.0f, y}, {x + 150.0f, y}, 2, 0, kTrackGrey);
  for (const float k : {-150.0f, -75.0f, 0.0f, 75.0f, 150.0f})
    push_segment(screen, {x + k, y - 5.0f}, {x + k, y + 5.0f}, 2, 0, kTrackGrey);
  // The bar grows from the centre to both sides: full flow fills the track.
  if (flow > 0.0f) push_segment(screen, {x - 150.0f * flow, y}, {x + 150.0f * flow, y}, 6, 2, kAccentBlue);
  push_segment(screen, {x - 150.0f, y - 5.0f}, {x - 150.0f, y + 5.0f}, 6, 2, kWhite);
  push_segment(screen, {x + 150.0f, y - 5.0f}, {x + 150.0f, y + 5.0f}, 6, 2, kWhite);
  return true;
}

bool add_sampler_feedback(const ViewportUpdateSources& sources, const modal::ModalRuntime& modal, bool add) {
  if (!sources.sample_reference_board || modal.panel >= sources.viewports.size()) return false;
  const std::optional<mathlib::Vec4> sample = sources.sample_reference_board(modal.panel, modal.current_position);
  if (!sample) return false;
  auto lists = sources.viewports[modal.panel].overlay_lists.try_borrow_mut();
  if (!lists) return false;
  if (!add) return true;
  const mathlib::Vec4 start = modal.start_color;
  draw_color_swatch(modal.current_position.x, modal.current_position.y, {start.x, start.y, start.z, start.w},
                    {sample->x, sample->y, sample->z, sample->w}, (*lists)->viewport);
  return true;
}

// Whether the modal's feedback can be made (it has one, its values exist
// and its panel's cell is free); with `add` it is added to that panel's
// lists.
bool add_modal_feedback(const ViewportUpdateSources& sources, const modal::ModalRuntime& modal, bool add) {
  switch (modal.kind) {
    case editor::ModalKind::Radius:
      return add_radius_feedback(sources, modal, add);
    case editor::ModalKind::Flow:
      return add_flow_feedback(sources, modal, add);
    case editor::ModalKind::ReferenceBoardSampler:
      return add_sampler_feedback(sources, modal, add);
    case editor::ModalKind::StencilPosition:
    case editor::ModalKind::StencilRotation:
    case editor::ModalKind::SurfaceActivateFocus:
      return false;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The tool frame

// What the hovered tool gives the frame: its asset slots and the image it
// lays over the panel.
tool::PaintContextTool frame_tool(const tool::ToolOptions& options) {
  return tool::PaintContextTool{options.asset_slots(), stencil_overlay_image(options)};
}

}  // namespace

void draw_stencil_overlay(const CursorContext& context) {
  if (!context.hovering || !context.frame || !context.frame->overlay_texture) return;
  const asset::AssetCacheTexture& texture = *context.frame->overlay_texture;
  if (texture.width == 0 || texture.height == 0) return;
  auto lists = context.viewport.overlay_lists.try_borrow_mut();
  if (!lists) return;
  render::OverlayLists& l = **lists;
  const tool::PaintContext& frame = *context.frame;
  const float h = frame.stencil_placement.size;
  const float w = h * static_cast<float>(texture.width) / static_cast<float>(texture.height);
  const float a = frame.stencil_placement.rotation;
  const Vec2 centre = Vec2{static_cast<float>(context.viewport.render_size.x) * 0.5f,
                           static_cast<float>(context.viewport.render_size.y) * 0.5f} +
                      frame.stencil_placement.offset;
  // The unit quad (0..1) centred on the origin, scaled to w x h, turned by
  // a and moved to the centre.
  const float c = std::cos(a), s = std::sin(a);
  mathlib::Mat4 model;
  model.cols[0] = {w * c, w * s, 0.0f, 0.0f};
  model.cols[1] = {-h * s, h * c, 0.0f, 0.0f};
  model.cols[3] = {centre.x - 0.5f * (w * c - h * s), centre.y - 0.5f * (w * s + h * c), 0.0f, 1.0f};
  l.images.push(texture.bind_group, model, grey_of(*frame.stencil_opacity));
}

void update_viewport(const ViewportUpdateSources& sources, std::size_t panel) {
  const auto& panels = sources.model.layout.panels;
  const bool has_viewport = panel < panels.size() && panel < sources.viewports.size();

  // 1. A modal's feedback shows alone, in its own panel: every other
  // panel's overlay stays empty meanwhile.
  if (sources.modal != nullptr) {
    if (has_viewport) clear_lists(sources.viewports[panel]);
    if (add_modal_feedback(sources, *sources.modal, sources.modal->panel == panel)) return;
  }

  // 2.
  if (!has_viewport) return;
  Viewport& viewport = sources.viewports[panel];
  clear_lists(viewport);

  // 3. The pointer and the tool. The active tool's lock is held to the end
  // of the call (released after the selected tool's, in reverse order).
  std::optional<editor::PointerAnchor> anchor;
  std::shared_lock<std::shared_mutex> active_lock;
  CursorTool cursor_tool;
  const tool::ToolOptions* options = nullptr;
  if (sources.stroke != nullptr) {
    if (!sources.stroke->last_sample || !sources.stroke->snapshot) return;
    anchor = sources.stroke->last_sample;
    cursor_tool.kind = tool::tool_kind_code(sources.stroke->snapshot->tool);
    cursor_tool.stroke = &sources.stroke->snapshot->tool;
  } else {
    if (!sources.active_tool) return;
    active_lock = std::shared_lock(sources.active_tool->lock, std::try_to_lock);
    if (!active_lock.owns_lock() || !sources.last_hover_pointer) return;
    anchor = sources.last_hover_pointer;
    cursor_tool.kind = sources.active_tool->kind();
    cursor_tool.state = sources.active_tool.get();
    options = &sources.active_tool->options;
  }

  // 4.
  model::Model& model = sources.model;
  auto& surfaces = model.surfaces;
  if (anchor->panel != panel || !surfaces.active_surface_idx || *surfaces.active_surface_idx >= surfaces.surfaces.size())
    return;
  model::MeshSurface& active_surface = surfaces.surfaces[*surfaces.active_surface_idx];
  if (!active_surface.texture_set_idx || *active_surface.texture_set_idx >= model.texture_sets.size()) return;
  const model::TextureSet& active_set = model.texture_sets[*active_surface.texture_set_idx];
  if (!active_set.active_layer_idx || *active_set.active_layer_idx >= active_set.layers.size()) return;
  const model::layer::CanvasLayer& layer = active_set.layers[*active_set.active_layer_idx];

  // 5. The call's tool frame.
  const ViewportSceneContent content = panels[panel].content;
  const editor::GlobalToolState& globals = sources.global_tool_state;
  tool::PaintContextSources frame_sources{
      .brush_radius = std::span<const application::tracked::Tracked<float>, 3>(globals.radius),
      .flow = globals.flow,
      .stencil_opacity = globals.stencil_opacity,
      .assets = sources.assets,
      .tool = options != nullptr ? frame_tool(*options) : tool::PaintContextTool{},
      .domains = model.domains,
      .views = viewport.tool_blit_slots,
      .viewport_size = viewport.render_size,
      .stencil = tool::StencilPlacement{viewport.stencil_offset, viewport.stencil_rotation, viewport.stencil_scale},
      .panel_kind = content,
      .active_layer = &layer,
  };
  if (!options && sources.stroke && sources.stroke->snapshot->asset_slots)
    frame_sources.tool.slots = &*sources.stroke->snapshot->asset_slots;
  auto frame = std::make_shared<const tool::PaintContext>(tool::build_paint_context(frame_sources));

  // 6. A reference board shows neither stencil nor cursor.
  if (content == ViewportSceneContent::ReferenceBoard) return;

  // 7. The target surface and the selected tool.
  model::MeshSurface& target = content == ViewportSceneContent::Uv2d ? surfaces.uv_plane : active_surface;
  if (!target.texture_set_idx || *target.texture_set_idx >= model.texture_sets.size() || !sources.selected_tool)
    return;
  // The selected tool is most often the active one, whose read lock this
  // thread already holds: a second shared lock of one mutex by one thread
  // is not allowed.
  std::shared_lock<std::shared_mutex> selected_lock;
  if (sources.selected_tool != sources.active_tool || !active_lock.owns_lock()) {
    selected_lock = std::shared_lock(sources.selected_tool->lock, std::try_to_lock);
    if (!selected_lock.owns_lock()) return;
  }

  // 8.
  CursorContext context{
      .position = anchor->position,
      .panel = panel,
      .pointer_value = std::bit_cast<float>(anchor->value),
      .layer_size = layer.resolution,
      .frame = std::move(frame),
      .viewport = viewport,
      .target_surface = target,
      .active_surface = active_surface,
      .texture_set = model.texture_sets[*target.texture_set_idx],
      .selected_tool = *sources.selected_tool,
      .domains = model.domains,
      .content = content,
      .hovering = sources.stroke == nullptr,
  };

  // 9. 10.
  draw_stencil_overlay(context);
  draw_tool_cursor(cursor_tool, std::move(context));
  // 11. The locks go in reverse order: the selected tool's, then the
  // active tool's.
}

}  // namespace core::state::viewport
