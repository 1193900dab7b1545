#include "core/state/tool/tool_state.hpp"

namespace core::state::tool {

PointerPhase pointer_phase(std::uint8_t phase) {
  return phase <= 3 ? static_cast<PointerPhase>(phase) : PointerPhase::Release;
}

bool DragThrottle::accept(PointerPhase phase, mathlib::Vec2 position, std::chrono::steady_clock::time_point now) {
  if (phase == PointerPhase::Drag && last_time) {
    const auto elapsed = now > *last_time ? now - *last_time : std::chrono::steady_clock::duration::zero();
    const mathlib::Vec2 d = position - last_position;
    if (elapsed < min_interval && mathlib::dot(d, d) < min_distance_squared) return false;
  }
  last_time = now;
  last_position = position;
  return true;
}

DragThrottle gradient_drag_throttle() {
  DragThrottle t;
  t.min_interval = std::chrono::milliseconds(20);
  t.min_distance_squared = 9.0f;
  return t;
}

void save_preview_canvases(SavedPreviewCanvases& saved, const ViewportQuery& query) {
  if (query.views.empty()) return;
  saved = query.views[0].domain_canvases.canvases;
}

void restore_preview_canvases(const SavedPreviewCanvases& saved, const ViewportQuery& query) {
  if (query.views.empty()) return;
  query.views[0].domain_canvases.canvases = saved;
}

std::uint8_t tool_kind_code(const Tool& tool) { return kToolKindCodes[tool.index()]; }

SurfaceInfluenceProvider new_target_filter(const SurfaceInfluenceProvider& options) {
  SurfaceInfluenceProvider filter = options;  // tracked copies take fresh stamps
  filter.initial_triangles.clear();
  filter.initial_normals.clear();
  return filter;
}

FillTool new_fill_tool(const FillOptions& options) {
  FillTool tool;
  tool.kernel = options.kernel;
  tool.influence = new_target_filter(options.influence);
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

std::optional<Tool> build_tool(std::uint8_t kind, const ToolOptions& options) {
  std::size_t index = kToolKindCodes.size();
  for (std::size_t i = 0; i < kToolKindCodes.size(); ++i)
    if (kToolKindCodes[i] == kind) index = i;
  auto painting = [&] {
    PaintBrushTool tool;
    tool.stroke.kernel = options.surface_paint_kernel;
    tool.stroke.target_filter = new_target_filter(options.surface_influence_provider);
    tool.stroke.query.spacing = options.brush_stroke_sampler.spacing_factor.get();
    tool.stroke.query.max_dabs = options.brush_stroke_sampler.max_samples_per_event.get();
    return tool;
  };
  auto filtered = [&] { return new_target_filter(options.surface_influence_provider); };
  switch (index) {
    case 0: return Tool(std::in_place_index<0>, painting());
    case 1: return Tool(std::in_place_index<1>, painting());
    case 2: {
      SmoothBrushTool t;
      t.influence = filtered();
      return Tool(std::in_place_index<2>, std::move(t));
    }
    case 3: {
      GradientTool t;
      t.module = options.gradient_module;
      t.kernel = options.surface_paint_kernel;
      t.influence = filtered();
      return Tool(std::in_place_index<3>, std::move(t));
    }
    case 4: {
      ShapeClipTool t;
      t.shape.shape = options.viewport_shape.shape;
      t.shape.point_count = options.viewport_shape.point_count;
      t.shape.star_inner_radius = options.viewport_shape.star_inner_radius;
      t.kernel = options.surface_paint_kernel;
      t.influence = filtered();
      return Tool(std::in_place_index<4>, std::move(t));
    }
    case 5: return Tool(std::in_place_index<5>, new_pixel_pencil_tool(options.pixel_pencil));
    case 6: return Tool(std::in_place_index<6>, new_sampler_tool(options.sampler));
    case 7: {
      FilterTool t;
      t.throttle = gradient_drag_throttle();
      t.influence = filtered();
      t.mode = options.filter_mode;
      return Tool(std::in_place_index<7>, std::move(t));
    }
    case 8: {
      StampTool t;
      t.throttle = gradient_drag_throttle();
      t.influence = filtered();
      t.kernel = options.surface_paint_kernel;
      return Tool(std::in_place_index<8>, std::move(t));
    }
    case 9: {
      DecalTool t;
      t.throttle = gradient_drag_throttle();
      t.influence = filtered();
      t.kernel = options.surface_paint_kernel;
      t.direction.orientation_mode = options.decal_orientation_mode;
      return Tool(std::in_place_index<9>, std::move(t));
    }
    case 10: {
      TriangleSelectionTool t;
      t.element = options.selection.element;
      t.operation = options.selection.operation;
      t.shape = options.selection.shape;
      t.shape.lasso_points.clear();
      t.shape.drag = std::nullopt;
      return Tool(std::in_place_index<10>, std::move(t));
    }
    case 11: {
      SymmetryTool t;
      t.gizmo = options.symmetry_gizmo;
      t.gizmo.release();
      return Tool(std::in_place_index<11>, std::move(t));
    }
    case 12: {
      PartialVisibilityTool t;
      t.element = options.partial_visibility_element;
      return Tool(std::in_place_index<12>, std::move(t));
    }
    case 13: return Tool(std::in_place_index<13>, new_fill_tool(options.fill));
    case 14: {
      SmudgeBrushTool t;
      t.influence = filtered();
      return Tool(std::in_place_index<14>, std::move(t));
    }
    default: return std::nullopt;
  }
}

bool needs_tool_blit(std::uint8_t kind) { return kind <= 14 && kind != 0 && kind != 1 && kind != 11 && kind != 12 && kind != 13; }

}  // namespace core::state::tool
