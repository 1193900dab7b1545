#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/state/history/canvas_recorder.hpp"
#include "core/state/tool/tool_controller.hpp"

// The preview tools' work at each phase (gradient, filter, shape clip,
// stamp, decal):
// the preview at press and at every handled drag, and at release the
// commit into one undo step: the triangles the effect can touch, their
// canvas tiles recorded, the display tiles marked, the tool's parallel
// pass, the viewport marked dirty. The tool controller's `ToolSteps`
// defaults call these. Main thread.
namespace core::state::tool {

struct SurfaceView;

/// Records into `recorder`, once each, every canvas tile of every target
/// that a UV footprint of `triangles` (paint triangles of `surface`)
/// covers, before anything changes them.
void record_triangle_tiles(history::CanvasRecorder& recorder, const ToolContext& context, const SurfaceView& surface,
                           std::span<const std::uint32_t> triangles);

/// The paint triangles of the context's paint surface whose boxes meet the
/// sphere of `dab` in its hierarchy and whose source face `influence`
/// accepts, in the hierarchy's order; none without a built hierarchy.
std::vector<std::uint32_t> dab_triangles(const SurfaceInfluenceProvider& influence, const ToolContext& context,
                                         const SurfaceView& surface, const DabSample& dab);

/// `dab_triangles`, with their tiles recorded into `recorder` (when there is
/// one) and their display tiles marked: what a dab does before it paints.
std::vector<std::uint32_t> record_dab_triangles(history::CanvasRecorder* recorder,
                                                const SurfaceInfluenceProvider& influence, const ToolContext& context,
                                                const SurfaceView& surface, const DabSample& dab);

/// A press (`begin`) or a handled drag of a preview tool: takes the
/// pointer into the gesture and draws the preview of every symmetry copy.
/// The views' preview canvases were put back first. The stamp and decal
/// place their dab (nothing under the pointer: no preview). Other tools
/// change nothing.
void begin_tool_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample);
void update_tool_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& sample);

/// The release of a preview tool: its commit into a `CanvasRecorder` of
/// `entry` (tile size 256), returned when the commit changed a texel. A
/// commit that changed none gives no step (null), as a brush stroke that
/// painted nothing: a gradient without an end or of no length, a shape of
/// fewer than 3 points or of no area, a filter without a drag, a stamp or
/// decal with nothing under the pointer or of no radius, a tool whose
/// targets or influence leave nothing to paint; so the redo list stays.
/// Each dab copy of a stamp or decal marks only the pixels its sphere
/// covers. Other tools give no step.
std::unique_ptr<history::HistoryRecorder> commit_tool(Tool& tool, const ToolContext& context,
                                                      const ToolPointerSample& sample, history::HistoryEntry entry);

/// The closed outline of the shape clip's gesture in viewport pixels, as
/// `viewport_shape_outline` builds it for the tool's shape (the lasso's
/// points when there are at least 3; the rectangle, circle, star or polygon
/// of its drag).
std::vector<mathlib::Vec2> shape_clip_outline(const ShapeClipTool& tool);

/// Adds pointer position `p` to the shape clip's gesture: a two-point
/// shape moves its drag's end (none without a press); the lasso takes its
/// first point, then only points more than 6 pixels from the last one.
void add_shape_point(ShapeClipTool& tool, mathlib::Vec2 p);

}  // namespace core::state::tool
