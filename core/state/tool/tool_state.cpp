/*
 * Builds the state of one tool gesture from a preset's options and keeps the helpers that preview
 * gestures share. `build_tool` visits the options variant, and the `tool_of` overload for that
 * record fills a fresh tool and places it at the same variant index, which `tool_kind_code` later
 * turns back into a tool code. Options are carried over while captured or running data starts
 * empty. For previews, `save_preview_canvases` must run before `restore_preview_canvases`, and
 * both share the view's `preview_drawn` list of touched rectangles.
 */
#include "core/state/tool/tool_state.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace core::state::tool {

namespace {

// The pixels of `from` in `rect` (clipped to both canvases) written into
// `to`, which has the same pixel kind.
void copy_canvas_rect(const model::layer::CanvasStorage& from, model::layer::CanvasStorage& to, model::IRect rect) {
  // Negative edges are raised to 0 before the cast, since a negative value cast to unsigned would
  // become huge. The far edge is summed in 64 bits so that x + w cannot overflow. With x = -5 and
  // w = 20 the columns are 0 to 14; with w = 3 both ends are 0 and nothing is copied.
  const std::uint64_t x0 = static_cast<std::uint64_t>(std::max(rect.x, 0));
  const std::uint64_t y0 = static_cast<std::uint64_t>(std::max(rect.y, 0));
  const std::uint64_t x1 = std::min({static_cast<std::uint64_t>(std::max<std::int64_t>(std::int64_t{rect.x} + rect.w, 0)),
                                     from.width(), to.width()});
  const std::uint64_t y1 = std::min({static_cast<std::uint64_t>(std::max<std::int64_t>(std::int64_t{rect.y} + rect.h, 0)),
                                     from.height(), to.height()});
  from.visit([&](const auto& source) {
    to.visit([&](auto& target) {
      // The nested visits instantiate this body for every pair of pixel kinds; the test keeps the
      // copy to equal kinds, so a mixed pair copies nothing. Each side is indexed with its own
      // width, as the canvases may differ in size.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(source)>, std::remove_cvref_t<decltype(target)>>) {
        for (std::uint64_t y = y0; y < y1; ++y)
          for (std::uint64_t x = x0; x < x1; ++x) target.at(y * target.width() + x) = source.at(y * source.width() + x);
      }
    });
  });
}

}  // namespace

PointerPhase pointer_phase(std::uint8_t phase) {
  // Each byte above 3 ends the gesture, so an unknown phase cannot leave it open.
  return phase <= 3 ? static_cast<PointerPhase>(phase) : PointerPhase::Release;
}

bool DragThrottle::accept(PointerPhase phase, mathlib::Vec2 position, std::chrono::steady_clock::time_point now) {
  // Before the first accepted sample `last_time` is empty, so even a drag passes.
  if (phase == PointerPhase::Drag && last_time) {
    // A sample stamped no later than the last one counts as zero time elapsed, which leaves the
    // decision to the distance.
    const auto elapsed = now > *last_time ? now - *last_time : std::chrono::steady_clock::duration::zero();
    const mathlib::Vec2 d = position - last_position;
    // Both limits must be undercut. With 20 ms and 9 square pixels, a move of (2, 2) after 10 ms
    // gives 8 and is dropped, while (3, 0) gives 9 and passes. A dropped sample does not move the
    // reference point, so slow movement adds up until it passes.
    if (elapsed < min_interval && mathlib::dot(d, d) < min_distance_squared) return false;
  }
  last_time = now;
  last_position = position;
  return true;
}

DragThrottle gradient_drag_throttle() {
  DragThrottle t;
  t.min_interval = std::chrono::milliseconds(20);
  // Compared with a squared length, so 3 pixels are written as 9.
  t.min_distance_squared = 9.0f;
  return t;
}

void save_preview_canvases(SavedPreviewCanvases& saved, const ViewportQuery& query) {
  if (query.views.empty()) return;
  saved = query.views[0].domain_canvases.canvases;
  // Rectangles from before this copy must go, or the next restore would copy and queue areas that
  // have not changed since.
  query.views[0].preview_drawn = {};
}

void restore_preview_canvases(const SavedPreviewCanvases& saved, const ViewportQuery& query) {
  if (query.views.empty()) return;
  ToolBlitSlot& view = query.views[0];
  std::vector<model::layer::CanvasStorage>& canvases = view.domain_canvases.canvases;
  // The count is compared first because the loop indexes both lists by `k`; it stops at the first
  // difference.
  bool matching = canvases.size() == saved.size();
  for (std::size_t k = 0; matching && k < saved.size(); ++k)
    matching = canvases[k].kind() == saved[k].kind() && canvases[k].width() == saved[k].width() &&
               canvases[k].height() == saved[k].height();
  if (!matching) {
    canvases = saved;
    query.mark_viewport_dirty();
  } else {
    // A preview moving over the panel changes a small part of it each
    // frame: only that is copied back and composed again.
    for (const model::IRect& r : view.preview_drawn.rects) {
      // One rectangle applies to the canvases of all domains, so each is restored before the area
      // is queued.
      for (std::size_t k = 0; k < saved.size(); ++k) copy_canvas_rect(saved[k], canvases[k], r);
      query.mark_dirty(r);
    }
  }
  // Cleared on both paths, so that the next restore handles only what is drawn from here on.
  view.preview_drawn = {};
}

std::uint8_t tool_kind_code(const Tool& tool) { return kToolKindCodes[tool.index()]; }

// In the initialisers `options` and `name` inside the parentheses are the parameters, which hide
// the members of the same name.
ToolPreset::ToolPreset(std::string_view name, ToolOptions options)
    : options(std::move(options)), name(std::make_shared<const std::string>(name)) {}

std::shared_ptr<ToolPreset> ToolPreset::create(std::string_view name, ToolOptions options) {
  return std::make_shared<ToolPreset>(name, std::move(options));
}

SurfaceInfluenceProvider new_target_filter(const SurfaceInfluenceProvider& options) {
  // The whole record is copied and the captured data then removed, so a new option carries over by
  // itself, but a new per-gesture field must be cleared here.
  SurfaceInfluenceProvider filter = options;  // tracked copies take fresh stamps
  filter.initial_triangles.clear();
  filter.initial_normals.clear();
  return filter;
}

FillTool new_fill_tool(const FillOptions& options) {
  FillTool tool;
  tool.kernel = options.surface_paint_kernel;
  tool.influence = new_target_filter(options.surface_influence_provider);
  tool.element = options.element;
  return tool;
}

PixelPencilTool new_pixel_pencil_tool(const PixelPencilOptions& options) {
  PixelPencilTool tool;
  tool.grow_shape = options.grow_shape;
  tool.grow_pixels = options.grow_pixels;
  return tool;
}

SamplerTool new_sampler_tool(const SamplerOptions& options) {
  SamplerTool tool;
  tool.average_radius = options.average_radius;
  tool.source = options.source;
  return tool;
}

namespace {

// The stabiliser's options; its averaging window and rope start empty.
PointerStabilizer new_stabilizer(const PointerStabilizer& options) {
  // Works the other way round from `new_target_filter`: a fresh object receives the named options,
  // so an option added later must also be listed here to reach the stroke.
  PointerStabilizer s;
  s.enabled = options.enabled;
  s.average_samples = options.average_samples;
  s.rope_length = options.rope_length;
  return s;
}

// The pattern's options; no guide fitted yet.
TracingPattern new_pattern(const TracingPattern& options) {
  TracingPattern p;
  p.enabled = options.enabled;
  p.direction = options.direction;
  p.stop_at_endpoints = options.stop_at_endpoints;
  p.shape = options.shape;
  p.scale = options.scale;
  p.aspect_ratio = options.aspect_ratio;
  return p;
}

SurfaceQuery new_query(const BrushStrokeSamplerOptions& options) {
  SurfaceQuery q;
  q.spacing = options.spacing_factor.get();
  q.max_dabs = options.max_samples_per_event.get();
  return q;
}

// The tip's own radius and flow where its modes choose them.
template <class Stroke>
void copy_tip_and_dynamics(Stroke& stroke, const BrushTip& tip, const BrushInputDynamics& dynamics) {
  // An empty override stands for `Global`. Radius and flow are chosen separately: with only
  // `radius_mode` at `Custom`, a `custom_radius` of 0.1 is passed on and `custom_flow` is ignored.
  stroke.radius_override = std::nullopt;
  stroke.flow_override = std::nullopt;
  if (tip.radius_mode.get() == TipMode::Custom) stroke.radius_override = tip.custom_radius.get();
  if (tip.flow_mode.get() == TipMode::Custom) stroke.flow_override = tip.custom_flow.get();
  stroke.radius_curve = dynamics.radius.get();
  stroke.flow_curve = dynamics.flow.get();
}

PaintBrushTool new_paint_brush_tool(const PaintBrushOptions& o) {
  PaintBrushTool tool;
  PaintBrushStroke& s = tool.stroke;
  s.stabilizer = new_stabilizer(o.pointer_stabilizer);
  s.pattern = new_pattern(o.tracing_pattern);
  s.query = new_query(o.brush_stroke_sampler);
  s.wet_paint = o.wet_paint;
  copy_tip_and_dynamics(s, o.brush_tip, o.brush_input_dynamics);
  s.jitter = o.brush_jitter;
  s.falloff = o.brush_falloff;
  s.kernel = o.surface_paint_kernel;
  s.target_filter = new_target_filter(o.surface_influence_provider);
  return tool;
}

// Shared by the smooth and smudge brushes, whose records use the same names for these groups. The
// callers add the influence filter and what only their tool has.
template <class Options>
ScreenBrushStroke new_screen_stroke(const Options& o) {
  ScreenBrushStroke s;
  s.stabilizer = new_stabilizer(o.pointer_stabilizer);
  s.query = new_query(o.brush_stroke_sampler);
  s.falloff = o.brush_falloff;
  copy_tip_and_dynamics(s, o.brush_tip, o.brush_input_dynamics);
  return s;
}

// Paint brush and eraser have the same record type, so the type cannot tell them apart and the
// index must be passed in. It is 0 or 1 here, the two places that type has in the options variant.
Tool tool_of(const PaintBrushOptions& o, std::size_t index) {
  return index == 0 ? Tool(std::in_place_index<0>, new_paint_brush_tool(o))
                    : Tool(std::in_place_index<1>, new_paint_brush_tool(o));
}

Tool tool_of(const SmoothBrushOptions& o) {
  SmoothBrushTool t;
  t.influence = new_target_filter(o.surface_influence_provider);
  t.stroke = new_screen_stroke(o);
  t.smooth_radius_px = o.smooth_radius_px;
  // The literal index must equal the position of this tool's record in `ToolOptions::Variant`,
  // because `kToolKindCodes` is read with the index of either variant.
  return Tool(std::in_place_index<2>, std::move(t));
}

Tool tool_of(const GradientOptions& o) {
  GradientTool t;
  t.module = o.gradient_module;
  t.kernel = o.surface_paint_kernel;
  t.influence = new_target_filter(o.surface_influence_provider);
  return Tool(std::in_place_index<3>, std::move(t));
}

Tool tool_of(const ShapeClipOptions& o) {
  ShapeClipTool t;
  // Only the three settings are taken, one by one, so gesture data in the options' shape never
  // enters the new tool.
  t.shape.shape = o.viewport_shape.shape;
  t.shape.point_count = o.viewport_shape.point_count;
  t.shape.star_inner_radius = o.viewport_shape.star_inner_radius;
  t.kernel = o.surface_paint_kernel;
  t.influence = new_target_filter(o.surface_influence_provider);
  return Tool(std::in_place_index<4>, std::move(t));
}

Tool tool_of(const PixelPencilOptions& o) { return Tool(std::in_place_index<5>, new_pixel_pencil_tool(o)); }
Tool tool_of(const SamplerOptions& o) { return Tool(std::in_place_index<6>, new_sampler_tool(o)); }

Tool tool_of(const FilterOptions& o) {
  FilterTool t;
  // `FilterTool`, `StampTool` and `DecalTool` declare a throttle with zero limits, which would
  // drop no drag, so it is set here; the gradient and shape clip tools get theirs from their
  // member initialiser.
  t.throttle = gradient_drag_throttle();
  t.influence = new_target_filter(o.surface_influence_provider);
  t.mode = o.mode;
  return Tool(std::in_place_index<7>, std::move(t));
}

Tool tool_of(const StampOptions& o) {
  StampTool t;
  t.throttle = gradient_drag_throttle();
  t.influence = new_target_filter(o.surface_influence_provider);
  t.kernel = o.surface_paint_kernel;
  t.falloff = o.brush_falloff;
  return Tool(std::in_place_index<8>, std::move(t));
}

Tool tool_of(const DecalOptions& o) {
  DecalTool t;
  t.throttle = gradient_drag_throttle();
  t.influence = new_target_filter(o.surface_influence_provider);
  t.kernel = o.surface_paint_kernel;
  t.falloff = o.brush_falloff;
  t.direction.orientation_mode = o.orientation_mode;
  return Tool(std::in_place_index<9>, std::move(t));
}

Tool tool_of(const SelectionOptions& o) {
  TriangleSelectionTool t;
  t.element = o.element;
  t.operation = o.operation;
  t.shape.shape = o.viewport_shape.shape;
  t.shape.point_count = o.viewport_shape.point_count;
  t.shape.star_inner_radius = o.viewport_shape.star_inner_radius;
  return Tool(std::in_place_index<10>, std::move(t));
}

Tool tool_of(const SymmetryOptions& o) {
  SymmetryTool t;
  t.gizmo = o.gizmo;
  // Must follow the assignment, which would otherwise overwrite its effect.
  t.gizmo.release();
  return Tool(std::in_place_index<11>, std::move(t));
}

Tool tool_of(const PartialVisibilityOptions& o) {
  PartialVisibilityTool t;
  t.element = o.element;
  return Tool(std::in_place_index<12>, std::move(t));
}

Tool tool_of(const FillOptions& o) { return Tool(std::in_place_index<13>, new_fill_tool(o)); }

Tool tool_of(const SmudgeBrushOptions& o) {
  SmudgeBrushTool t;
  t.influence = new_target_filter(o.surface_influence_provider);
  t.stroke = new_screen_stroke(o);
  t.jitter = o.brush_jitter;
  // The smudge brush is last in the variant although its tool code is 3; index 14 maps to that
  // code.
  return Tool(std::in_place_index<14>, std::move(t));
}

}  // namespace

Tool build_tool(const ToolOptions& options) {
  const std::size_t index = options.tool.index();
  // `std::visit` hands over only the record, so the index is captured beforehand for the paint
  // brush and eraser. A new record type needs its own `tool_of` overload, or this does not
  // compile.
  return std::visit(
      [index](const auto& o) {
        if constexpr (std::is_same_v<std::decay_t<decltype(o)>, PaintBrushOptions>) {
          return tool_of(o, index);
        } else {
          return tool_of(o);
        }
      },
      options.tool);
}

// Takes tool codes, not variant indices: 3 is the smudge brush and 14 the fill, and both give
// true. The upper bound makes codes past the last tool give false.
bool needs_tool_blit(std::uint8_t kind) { return kind <= 14 && kind != 0 && kind != 1 && kind != 11 && kind != 12 && kind != 13; }

}  // namespace core::state::tool
