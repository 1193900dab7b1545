/*
 * Carries out two pointer tools on a surface's source triangles: selecting them and hiding all but
 * a picked part. A selection gesture runs press, drag, release. The press opens the undo step,
 * fixes the operation and chooses between brushing, when a triangle is hit, and drawing an
 * outline; drag and release follow that choice through the tool's brush flag. Brushing changes the
 * selection at once, while an outline changes it only on release. Partial visibility does its
 * whole work on release.
 */
#include "core/state/tool/selection.hpp"

#include <algorithm>

#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/gradient.hpp"
#include "core/state/tool/shape_clip.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_controller.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state::tool {
namespace {

using history::HistoryEntry;
using history::HistoryRecorder;
using history::SurfaceRecorder;
using mathlib::Vec2;
using mathlib::Vec3;
using toolkit::core::InputBinding;
using toolkit::core::PlatformInputState;

constexpr std::uint32_t kLeftCtrl = 224, kLeftShift = 225, kRightCtrl = 228, kRightShift = 229;

bool is_key_held(const PlatformInputState& keys, std::uint32_t left, std::uint32_t right) {
  return keys.is_held(InputBinding::key(left)) || keys.is_held(InputBinding::key(right));
}

// A held modifier overrides the tool's option. Ctrl is tested first, so Ctrl and Shift together
// deselect.
SelectionOperation effective_operation(SelectionOperation option) {
  const PlatformInputState& keys = PlatformInputState::get();
  if (is_key_held(keys, kLeftCtrl, kRightCtrl)) return SelectionOperation::Deselect;
  if (is_key_held(keys, kLeftShift, kRightShift)) return SelectionOperation::AddToSelection;
  return option;
}

// A surface step whose snapshot holds the active surface as it is now. A
// snapshot that cannot be written leaves a step that restores nothing; the
// gesture goes on all the same.
std::unique_ptr<SurfaceRecorder> open_surface_step(std::string_view key, const ToolContext& context) {
  // The snapshot reads the surface as it stands, so callers must open the step before changing any
  // triangle state. The context's surface must not be null here.
  HistoryEntry entry = HistoryEntry::make(tool_step_label(key));
  (void)history::write_surface_snapshot(entry, *context.surface, context.active_surface_index);
  return std::make_unique<SurfaceRecorder>(std::move(entry));
}

std::optional<std::uint32_t> pick(const ToolContext& context, Vec2 pointer, std::size_t copy) {
  // Without a texture set nothing can be picked, so a selection press then starts an outline.
  if (!context.surface || !context.texture_set) return std::nullopt;
  return pick_triangle(context.query, context.content, *context.texture_set, *context.surface, pointer.x, pointer.y,
                       copy);
}

// The elements under the pointer in every symmetry copy that the gesture
// has not reached yet (with `skip_visited`), which it has reached now.
TriangleSet brush_step(TriangleSelectionTool& tool, const ToolContext& context, Vec2 pointer, bool skip_visited) {
  TriangleSet step;
  const std::size_t copies = symmetry_copy_count(context);
  for (std::size_t i = 0; i < copies; ++i) {
    const std::optional<std::uint32_t> t = pick(context, pointer, i);
    // Only the picked triangle is looked up, which is enough because its whole element was
    // recorded when first reached. Without this test, Invert would flip an element back when the
    // pointer passes it again.
    if (!t || (skip_visited && tool.visited.contains(*t))) continue;
    TriangleSet element = triangle_group(*tool.element, *context.surface, *t);
    // Recorded before the move below, which gives the element's contents away.
    tool.visited.insert(element.begin(), element.end());
    union_with(step, std::move(element));
  }
  return step;
}

bool has_hidden_triangle(const model::MeshSurface& surface) {
  return std::any_of(surface.source_triangle_states.begin(), surface.source_triangle_states.end(),
                     [](const model::TriangleState& s) { return s.visible == 0; });
}

// Visibility asks for a query rebuild as well as new GPU data; a selection change sets only the
// GPU refresh flag.
void mark_visibility_changed(model::MeshSurface& surface) {
  model::surface::surface_runtime(surface).needs_query_rebuild = true;
  model::surface::invalidate_gpu(surface);
}

}  // namespace

void apply_triangle_selection(SelectionOperation operation, model::MeshSurface& surface, TriangleSet region) {
  std::vector<model::TriangleState>& states = surface.source_triangle_states;
  // Select replaces the selection, so with an empty region it deselects every visible triangle.
  // Hidden triangles keep their flag.
  if (operation == SelectionOperation::Select)
    for (model::TriangleState& s : states)
      if (s.visible != 0) s.selected = 0;
  for (std::uint32_t t : region) {
    if (t >= states.size() || states[t].visible == 0) continue;
    std::uint8_t& selected = states[t].selected;
    switch (operation) {
      case SelectionOperation::Select:
      case SelectionOperation::AddToSelection: selected = 1; break;
      case SelectionOperation::Invert: selected = selected == 0 ? 1 : 0; break;
      // Deselect lands here, as would any value without a case of its own.
      default: selected = 0; break;
    }
  }
  model::surface::surface_runtime(surface).needs_gpu_refresh = true;
}

void triangle_selection_press(TriangleSelectionTool& tool, const ToolContext& context, Vec2 pointer) {
  if (!context.surface) return;
  // Opened before the brush below makes its first change, so undo returns to the selection before
  // the gesture.
  tool.recorder = open_surface_step("history.tool.triangle_selection", context);
  tool.visited.clear();
  // The modifier keys are read once, at the press; letting go of them during the drag does not
  // change the operation.
  tool.effective = effective_operation(*tool.operation);

  const std::size_t copies = symmetry_copy_count(context);
  bool hit = false;
  // One symmetry copy over the surface is enough to choose the brush.
  for (std::size_t i = 0; i < copies && !hit; ++i) hit = pick(context, pointer, i).has_value();
  if (hit) {
    tool.brush = true;
    apply_triangle_selection(tool.effective, *context.surface, brush_step(tool, context, pointer, false));
    return;
  }
  tool.brush = false;
  begin_viewport_shape(tool.shape, pointer);
}

void triangle_selection_drag(TriangleSelectionTool& tool, const ToolContext& context, Vec2 pointer) {
  if (!tool.brush) {
    add_viewport_shape_point(tool.shape, pointer);
    return;
  }
  if (!context.surface) return;
  TriangleSet step = brush_step(tool, context, pointer, true);
  // A pointer resting on elements already reached gives an empty step, which Select would take as
  // an order to clear the selection.
  if (!step.empty()) apply_triangle_selection(tool.effective, *context.surface, std::move(step));
}

std::unique_ptr<HistoryRecorder> triangle_selection_release(TriangleSelectionTool& tool, const ToolContext& context,
                                                            Vec2 pointer) {
  if (!tool.brush) {
    // The release point belongs to the shape, so it is added before the outline is built.
    add_viewport_shape_point(tool.shape, pointer);
    const std::vector<Vec2> outline = viewport_shape_outline(tool.shape);
    // Too short an outline or a missing view leaves the selection alone; passing on the empty
    // region they yield would make Select clear it. A valid outline around nothing does clear it.
    if (context.surface && outline.size() >= 3 && !context.query.views.empty())
      apply_triangle_selection(tool.effective, *context.surface,
                               triangles_inside_outline(context, *tool.element, outline));
  }
  tool.brush = false;
  tool.visited.clear();
  // Ownership of the step passes to the caller and leaves the tool's recorder null. The step is
  // returned even if no triangle changed.
  return std::move(tool.recorder);
}

TriangleSet triangles_inside_outline(const ToolContext& context, TopologyElement element, std::span<const Vec2> outline) {
  TriangleSet inside;
  const std::optional<ViewProjection> view = first_view_projection(context.query.views);
  if (!view || !context.surface || outline.size() < 3) return inside;
  const model::MeshSurface& surface = *context.surface;
  const SurfaceView paint = SurfaceView::of(surface);
  const bool uv_view = context.content == model::ViewportSceneContent::Uv2d;
  // The UV view lays UV (u, v) at (u - 0.5, (v - 0.5) x aspect, 0).
  const float aspect = context.texture_set ? context.texture_set->uv_aspect() : 1.0f;
  for (std::size_t k = 0; k < paint.triangle_count(); ++k) {
    // The paint triangles are pieces of source triangles: the selection
    // names the source triangle each stands for.
    const std::uint32_t source = paint.source_faces[k];
    // One piece inside is enough to take in the source triangle and its element, so further pieces
    // need no projection.
    if (inside.contains(source)) continue;
    Vec3 centre;
    if (uv_view) {
      if (!paint.has_triangle(k)) continue;
      const auto uv = paint.triangle_uvs(k);
      const Vec2 sum = uv[0] + uv[1] + uv[2];
      // The mean UV is moved into the view's layout: a UV sum of (0.6, 0.6) with aspect 2 gives
      // (0.2 - 0.5, (0.2 - 0.5) x 2) = (-0.3, -0.6).
      centre = {sum.x / 3.0f - 0.5f, (sum.y / 3.0f - 0.5f) * aspect, 0.0f};
    } else {
      centre = (paint.positions[3 * k] + paint.positions[3 * k + 1] + paint.positions[3 * k + 2]) / 3.0f;
    }
    // The centre alone decides for a triangle that crosses the outline. Depth is not compared, so
    // triangles behind others count too.
    if (outline_contains(outline, project_to_viewport(*view, centre)))
      union_with(inside, triangle_group(element, surface, source));
  }
  return inside;
}

std::unique_ptr<HistoryRecorder> partial_visibility_release(const PartialVisibilityTool& tool,
                                                            const ToolContext& context, Vec2 pointer) {
  std::unique_ptr<HistoryRecorder> step;
  if (context.surface) {
    model::MeshSurface& surface = *context.surface;
    // The tool works as a toggle: if even one triangle is hidden, the release shows them all,
    // wherever the pointer is.
    if (has_hidden_triangle(surface)) {
      step = open_surface_step("history.tool.partial_visibility", context);
      for (model::TriangleState& s : surface.source_triangle_states) s.visible = 1;
      mark_visibility_changed(surface);
    } else {
      TriangleSet shown;
      const std::size_t copies = symmetry_copy_count(context);
      for (std::size_t i = 0; i < copies; ++i)
        if (const std::optional<std::uint32_t> t = pick(context, pointer, i))
          union_with(shown, triangle_group(*tool.element, surface, *t));
      // With nothing under the pointer no step is opened and all triangles stay visible; an empty
      // set would hide the whole surface.
      if (!shown.empty()) {
        // The snapshot has to come before the loop that overwrites the visible flags.
        step = open_surface_step("history.tool.partial_visibility", context);
        auto& states = surface.source_triangle_states;
        for (std::size_t t = 0; t < states.size(); ++t)
          states[t].visible = shown.contains(static_cast<std::uint32_t>(t)) ? 1 : 0;
        mark_visibility_changed(surface);
      }
    }
  }
  // An existing dirty region grows to the full viewport, even when this release changed nothing; a
  // region without a value is left as it is.
  if (context.query.dirty) {
    auto region = context.query.dirty->borrow_mut();
    if (region->has_value()) {
      (*region)->add_rect({0, 0, context.query.size.x, context.query.size.y});
      if (context.query.preview_changed) *context.query.preview_changed = true;
    }
  }
  // Null when visibility did not change, so there is no step to record.
  return step;
}

}  // namespace core::state::tool
