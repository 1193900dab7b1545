#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/state/tool/gradient.hpp"
#include "mathlib/vec.hpp"

// The shape clip tool's passes: every surface point whose projection into
// the viewport falls inside a closed outline (viewport pixels, even-odd
// rule) is painted, or erased, through the paint kernel with the influence
// weight as its coverage; no brush falloff. The preview draws the symmetry
// copies into view 0's preview canvases; the commit paints the layer
// canvases over candidate triangles, a point taking the copy that weighs
// it most, as the preview shows it. No state between passes; main thread,
// with the per-pixel and per-texel work on the job pool.
namespace core::state::tool {

struct ShapeClipTool;
struct SurfaceView;
struct ToolBlitSlot;
struct ToolContext;

/// Whether `point` lies inside the closed `outline` by the even-odd rule
/// (an edge is crossed when the point's row lies between its ends, lower
/// end included, and the point is left of it). No point, or an outline of
/// two points or fewer, contains nothing.
bool outline_contains(std::span<const mathlib::Vec2> outline, std::optional<mathlib::Vec2> point);

/// The view-projection and size of view `copy`; none past the views.
std::optional<ViewProjection> view_projection_of(std::span<const ToolBlitSlot> views, std::size_t copy);

/// The triangles of `candidates` (paint triangles of `surface`) whose
/// screen box through `view` overlaps the outline's box (strictly: boxes
/// that only touch do not); a triangle with a corner that does not project
/// (|w| < 1e-6, an empty view) is kept. Order is kept.
std::vector<std::uint32_t> cull_to_outline(std::span<const std::uint32_t> candidates, const SurfaceView& surface,
                                           const ViewProjection& view, std::span<const mathlib::Vec2> outline);

/// Draws the first `copies` symmetry copies of the clip into view 0's
/// preview canvases: view 0's pixels whose surface point, projected through
/// view k, lies inside `outline` for some copy k; such a pixel shows the
/// one of those copies whose influence weighs it most (`strongest_copy`:
/// one share however many copies reach it). Nothing for a `GpuForward`
/// texture set or an outline of two points or fewer; a copy past the views
/// ends the program. Marks the viewport dirty and its preview changed. Main
/// thread.
void shape_clip_preview(const ShapeClipTool& tool, std::span<const mathlib::Vec2> outline, const ToolContext& context,
                        std::size_t copies);

/// One symmetry copy of a clip's commit: the copy and its candidate
/// triangles.
struct ShapeClipCopy {
  std::uint32_t copy = 0;
  std::vector<std::uint32_t> triangles;
};

/// Paints the copies of the clip into the target layer canvases: each
/// texel whose position, projected through view k, lies inside `outline`
/// for a copy k over one of its triangles, at the first such triangle from
/// the copy whose influence weighs it most there (`for_each_triangle_texel`
/// over the copies), as the preview shows that point. The caller has
/// recorded the tiles. A copy without its view paints nothing. Returns
/// whether a texel changed. Main thread; the texels run on the job pool.
bool shape_clip_commit(const ShapeClipTool& tool, std::span<const mathlib::Vec2> outline, const ToolContext& context,
                       std::span<const ShapeClipCopy> copies);

}  // namespace core::state::tool
