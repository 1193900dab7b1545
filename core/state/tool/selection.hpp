#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/state/history/surface_snapshot.hpp"
#include "core/state/tool/fill.hpp"
#include "core/state/tool/triangle_pick.hpp"
#include "core/state/tool/viewport_shape.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct MeshSurface;
}

// The tools that change the active surface's triangle states instead of its
// pixels. Triangle selection selects or deselects whole elements (a
// triangle, its UV island or its connected part) by brushing over them, or
// every element whose triangles' centres fall inside an area drawn around
// them. Partial visibility isolates the element under the pointer, or shows
// everything again. Both record the surface's state as it was before their
// change (one surface snapshot per gesture). Hidden triangles are never
// selected or deselected. Main thread.
namespace core::state::tool {

using application::tracked::Tracked;

struct ToolContext;

/// How a gesture changes the selection ("selection_tool.operation"). Stable
/// byte values; values above 3 act as `Deselect`.
enum class SelectionOperation : std::uint8_t { Select = 0, AddToSelection = 1, Invert = 2, Deselect = 3 };

/// Writes `region` (source triangles of `surface`, consumed) into the
/// surface's selected flags: `Select` first deselects every visible triangle
/// and then selects the region, `AddToSelection` selects it, `Invert`
/// toggles each member once, `Deselect` deselects it. Members past the
/// surface's triangles and hidden members are left alone. Always marks the
/// surface's GPU data for a refresh, also when nothing changed. Main thread.
void apply_triangle_selection(SelectionOperation operation, model::MeshSurface& surface, TriangleSet region);

/// The triangle selection tool's gesture. Which kind a gesture is, brush or
/// area, and how it changes the selection are fixed at its press.
struct TriangleSelectionTool {
  /// The area being drawn (viewport pixels) with its shape settings
  /// ("viewport_shape.*"): a lasso, or a shape drawn from two points.
  ViewportShapeState shape;
  /// The gesture's undo step, from press to release.
  std::unique_ptr<history::SurfaceRecorder> recorder;
  /// "mesh_topology.element".
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
  /// "selection_tool.operation".
  Tracked<SelectionOperation> operation{SelectionOperation::Select};
  /// Source triangles this brush gesture has reached already.
  TriangleSet visited;
  /// Set while the gesture brushes, clear while it draws an area.
  bool brush = false;
  /// The option's operation, or the one the modifier keys held at press
  /// chose (Shift adds, Ctrl deselects; Ctrl wins).
  SelectionOperation effective = SelectionOperation::Select;
};

/// Partial visibility: the element the pointer isolates.
struct PartialVisibilityTool {
  /// "mesh_topology.element".
  Tracked<TopologyElement> element{TopologyElement::UvIsland};
};

/// The press of a selection gesture at `pointer`: opens the undo step
/// ("history.tool.triangle_selection"; a step still pending from a press
/// without release is dropped), fixes the effective operation from the
/// option and the modifier keys held now, and, when any symmetry copy has a
/// triangle there, starts a brush gesture and applies the elements under
/// the pointer in every copy; otherwise starts an area at the pointer.
/// Nothing without an active surface. The platform input state must be
/// installed (the program ends otherwise).
void triangle_selection_press(TriangleSelectionTool& tool, const ToolContext& context, mathlib::Vec2 pointer);

/// A drag sample: a brush gesture applies the elements under the pointer
/// (every copy) that it has not reached before; an area gesture takes the
/// pointer into its shape (`add_viewport_shape_point`).
void triangle_selection_drag(TriangleSelectionTool& tool, const ToolContext& context, mathlib::Vec2 pointer);

/// The release: an area gesture takes the pointer into its shape and, when
/// the outline has 3 points or more and the viewport has a view, applies
/// every element with a triangle whose centre, seen through view 0, lies
/// inside the outline. Returns the gesture's undo step (none without a
/// press), also when nothing changed.
std::unique_ptr<history::HistoryRecorder> triangle_selection_release(TriangleSelectionTool& tool,
                                                                     const ToolContext& context, mathlib::Vec2 pointer);

/// The source triangles of the active surface whose paint triangles have a
/// centre inside `outline` (viewport pixels, even-odd rule) seen through
/// view 0, grown to their elements. A 3D panel takes the centres from the
/// paint triangles' positions, a UV panel from their UVs laid on the UV
/// plane. Each paint triangle stands for its source triangle (the paint
/// triangles are smaller pieces of them). None without a view, an active
/// surface or an outline of 3 points.
TriangleSet triangles_inside_outline(const ToolContext& context, TopologyElement element,
                                     std::span<const mathlib::Vec2> outline);

/// The release of partial visibility at `pointer`: while some triangle of
/// the active surface is hidden, shows every triangle; otherwise hides every
/// triangle outside the elements under the pointer (every symmetry copy).
/// Marks the whole viewport dirty and its preview changed. Returns the undo
/// step ("history.tool.partial_visibility") when the triangle states
/// changed; a click over empty space while everything is shown changes
/// nothing and gives no step (an empty step would clear the redo list).
std::unique_ptr<history::HistoryRecorder> partial_visibility_release(const PartialVisibilityTool& tool,
                                                                     const ToolContext& context, mathlib::Vec2 pointer);

}  // namespace core::state::tool
