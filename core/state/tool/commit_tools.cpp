/*
 * Carries the gesture of a gradient, filter, shape clip, stamp or decal tool from press to
 * release. Press and drag store the pointer in the tool object and draw previews; release takes
 * the last position, finds the triangles to touch and changes the canvas. Before a pass writes,
 * the tiles it may change are saved in the recorder, because undo needs their old content. Each
 * commit reports whether a texel changed, and that answer decides whether the recorder survives.
 * Stamp and decal keep no drag path: they place their dab afresh from each pointer position.
 */
#include "core/state/tool/commit_tools.hpp"

#include <algorithm>
#include <type_traits>

#include "core/model/mesh_surface.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/model/surface/symmetry.hpp"
#include "core/model/tile_coverage.hpp"
#include "core/state/tool/filter_passes.hpp"
#include "core/state/tool/gradient.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/shape_clip.hpp"
#include "core/state/tool/smooth_smudge_stroke.hpp"
#include "core/state/tool/stamp.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/utils/raster_cache.hpp"

namespace core::state::tool {
namespace {

using history::CanvasRecorder;
using history::HistoryEntry;
using history::HistoryRecorder;
using mathlib::Mat4;
using mathlib::Vec2;

// Without a paint surface the result is a lone identity, so callers that loop over or count the
// copies still get one unmirrored copy.
std::vector<Mat4> symmetry_transforms(const ToolContext& context) {
  if (!context.paint_surface) return {Mat4::identity()};
  return model::surface::mirror_transforms(context.paint_surface->symmetry);
}

// Records the tiles of `triangles` and marks their display tiles, before a
// pass changes them.
void prepare_triangles(CanvasRecorder& recorder, const ToolContext& context, const SurfaceView& surface,
                       std::span<const std::uint32_t> triangles) {
  record_triangle_tiles(recorder, context, surface, triangles);
  // The texture set is optional here: without one the tiles are still recorded and only the
  // display marking is skipped.
  if (context.texture_set) mark_display_tiles_dirty(*context.texture_set, surface, triangles);
}

// Prepares `triangles` and runs `pass` over them; whether the pass changed a
// texel.
template <class Pass>
bool commit_over(CanvasRecorder& recorder, const ToolContext& context, const SurfaceView& surface,
                 std::span<const std::uint32_t> triangles, Pass pass) {
  // Must stay ahead of `pass`: once the pass has written, the recorder would save the new texels
  // as the old ones.
  prepare_triangles(recorder, context, surface, triangles);
  const bool changed = pass(triangles);
  // Marked whatever the pass reports, since the display tiles were already marked during
  // preparation.
  context.query.mark_viewport_dirty();
  return changed;
}

// Commits test this before they dereference `paint` and `paint_surface`; helpers such as
// `dab_copies` and `dab_triangles` do not test again and rely on it.
bool can_commit(const ToolContext& context) {
  return context.paint && context.paint_surface && context.domains;
}

// ---------------------------------------------------------------------------
// Gradient

void gradient_previews(GradientTool& tool, const ToolContext& context) {
  gradient_preview(tool, context, symmetry_transforms(context));
}

void gradient_point(GradientTool& tool, const ToolContext& context, const ToolPointerSample& s) {
  // With no paint surface an empty view is passed on, so the pointer still reaches the gradient
  // instead of being dropped.
  const SurfaceView surface =
      context.paint_surface ? SurfaceView::of(*context.paint_surface) : SurfaceView{};
  set_gradient_point(tool, context.query.views, surface, s.x, s.y);
}

// Each commit below returns whether it changed a texel.

bool commit_gradient(GradientTool& tool, const ToolContext& context, const ToolPointerSample& s,
                     CanvasRecorder& recorder) {
  // The release position goes in before the commit, so the gradient is built from it and not from
  // the last handled drag.
  gradient_point(tool, context, s);
  // Tested after the point is set, because a gradient that still has no start has nothing to run
  // from.
  if (!tool.start || !can_commit(context)) return false;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  // Every copy paints over every target triangle.
  const std::vector<std::uint32_t> triangles = collect_target_triangles(tool.influence, *context.paint, surface);
  return commit_over(recorder, context, surface, triangles, [&](std::span<const std::uint32_t> t) {
    return gradient_commit(tool, context, symmetry_transforms(context), t);
  });
}

// ---------------------------------------------------------------------------
// Filter

bool commit_filter(FilterTool& tool, const ToolContext& context, const ToolPointerSample& s,
                   CanvasRecorder& recorder) {
  // Updated before the strength is computed, so the release position counts even when no drag was
  // handled there.
  tool.current_x = s.x;
  const float strength = filter_strength(tool.drag_start_x, tool.current_x, context.query.size.x);
  bool changed = false;
  // Wraps the work instead of returning early, so that the resets below run even when nothing can
  // be committed.
  if (can_commit(context)) {
    const SurfaceView surface = SurfaceView::of(*context.paint_surface);
    const std::vector<std::uint32_t> triangles = collect_target_triangles(tool.influence, *context.paint, surface);
    changed = commit_over(recorder, context, surface, triangles,
                          [&](std::span<const std::uint32_t> t) { return filter_commit(tool, context, strength, t); });
  }
  // Ends the gesture on every path. The strength was taken by value above, so clearing both ends
  // here cannot affect the finished pass.
  tool.drag_start_x.reset();
  tool.current_x.reset();
  return changed;
}

// ---------------------------------------------------------------------------
// Shape clip

void shape_clip_previews(const ShapeClipTool& tool, const ToolContext& context) {
  // Rebuilds the outline from the live gesture on each call and leaves `tool.outline` alone; only
  // a commit stores it there. The preview needs the number of copies, not their transforms.
  shape_clip_preview(tool, shape_clip_outline(tool), context, symmetry_transforms(context).size());
}

bool commit_shape_clip(ShapeClipTool& tool, const ToolContext& context, const ToolPointerSample& s,
                       CanvasRecorder& recorder) {
  // The release goes through the same rule as a drag, so a lasso release within 6 pixels of the
  // last kept point adds nothing.
  add_shape_point(tool, {s.x, s.y});
  tool.outline = shape_clip_outline(tool);
  // Fewer than three points enclose no area. The stored outline is emptied so that the tool does
  // not keep a useless one.
  if (tool.outline.size() < 3) {
    tool.outline.clear();
    return false;
  }
  if (!can_commit(context)) return false;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  const std::size_t count = symmetry_transforms(context).size();
  std::vector<ShapeClipCopy> copies;
  // The index `k` names both a symmetry copy and its view. One outline in viewport pixels serves
  // every copy; what differs is the view projection through which the triangles are culled.
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<ViewProjection> view = view_projection_of(context.query.views, k);
    // A copy without a view is left out, but the others keep their own number: with four copies
    // and no view for 1, `copies` holds the indices 0, 2 and 3.
    if (!view) continue;
    copies.push_back({static_cast<std::uint32_t>(k),
                      cull_to_outline(collect_target_triangles(tool.influence, *context.paint, surface), surface,
                                      *view, tool.outline)});
    // Every copy is prepared inside this loop, before the single commit below writes for all of
    // them. Copies can share tiles, so painting one before recording the next could save texels
    // that are already changed.
    prepare_triangles(recorder, context, surface, copies.back().triangles);
  }
  const bool changed = shape_clip_commit(tool, tool.outline, context, copies);
  context.query.mark_viewport_dirty();
  return changed;
}

// ---------------------------------------------------------------------------
// Stamp and decal

template <class Anchored>
std::optional<DabSample> place(Anchored& tool, const ToolContext& context, const ToolPointerSample& s) {
  // Chosen at compile time because the two tools keep different members: the branch for the other
  // type would name a member this one need not have, and is discarded.
  if constexpr (std::is_same_v<Anchored, StampTool>)
    return stamp_place(tool.anchor, context, s.x, s.y);
  else
    return decal_place(tool.direction, context, s.x, s.y);
}

// One dab record per symmetry copy that has a view.
std::vector<DabSample> dab_copies(const DabSample& dab, const ToolContext& context) {
  // Dereferences `paint_surface` and `paint`, so callers check `can_commit` first.
  return expand_dab_copies(dab, *context.paint_surface, context.paint->view_projections.size());
}

template <class Anchored>
void dab_previews(Anchored& tool, const ToolContext& context, const ToolPointerSample& s) {
  // The same condition as in `commit_dab`, so no preview appears where a release could not paint.
  if (!can_commit(context)) return;
  const std::optional<DabSample> dab = place(tool, context, s);
  if (!dab) return;
  const StampPreview preview{tool.kernel, tool.influence, tool.falloff};
  stamp_preview_dab(preview, context, dab_copies(*dab, context));
}

// The commit of a stamp or decal (nothing lies under the pointer: nothing
// is placed): a texel takes the copy of the dab that weighs it most, at the
// first triangle over it where one does.
template <class Anchored>
bool commit_dab(Anchored& tool, const ToolContext& context, const ToolPointerSample& s, CanvasRecorder& recorder) {
  if (!can_commit(context)) return false;
  const std::optional<DabSample> dab = place(tool, context, s);
  if (!dab) return false;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  // Must not be resized below: `painted` holds pointers to its elements until the end of the
  // function.
  const std::vector<DabSample> copies = dab_copies(*dab, context);
  std::vector<std::vector<std::uint32_t>> triangles;
  std::vector<StampPass> passes;
  // Stays in place: the passes borrow the dabs.
  std::vector<BrushDab> brushes;
  std::vector<const DabSample*> painted;
  // At most one brush is added per copy, so this capacity is enough and `brushes` never
  // reallocates while it grows.
  brushes.reserve(copies.size());
  for (const DabSample& copy : copies) {
    // Records and marks before it is known whether the copy yields a brush; for a copy without one
    // this only saves tiles that the pass will not use.
    std::vector<std::uint32_t> t = record_dab_triangles(&recorder, tool.influence, context, surface, copy);
    // Brushes, triangles and painted copies grow together in this branch, so one index names the
    // same copy in all three. If the second of three copies gives no brush, index 1 stands for the
    // third copy everywhere below.
    if (std::optional<BrushDab> brush = BrushDab::from_sample(copy, *context.paint_surface)) {
      brushes.push_back(std::move(*brush));
      triangles.push_back(std::move(t));
      painted.push_back(&copy);
    }
  }
  for (const BrushDab& brush : brushes)
    passes.push_back({tool.kernel, tool.influence, tool.falloff, *context.paint, brush, surface, context.targets});
  // Shared by the write callbacks of every copy, so one changed texel in any of them makes the
  // whole commit count.
  TexelChanges changes;
  std::vector<TriangleTexelCopy> works;
  // The callbacks capture `k` by value because they run after this loop has ended; the passes and
  // `changes` are captured by reference and outlive the call below.
  for (std::size_t k = 0; k < passes.size(); ++k)
    works.push_back({triangles[k], [&, k](const TexelSample& sample) { return stamp_weight(passes[k], sample); },
                     [&, k](std::uint16_t column, std::uint16_t row, const TexelSample& sample, float weight) {
                       return stamp_texel(passes[k], column, row, sample, weight, changes);
                     }});
  // All copies go into one call so that they can compete for a texel by weight. With a call per
  // copy, a texel where two mirrored dabs overlap would be painted twice.
  for_each_triangle_texel(works, surface, context.layer_resolution);
  // Only copies that produced a brush are marked, dab by dab, in place of the whole-viewport mark
  // the other commits use.
  for (const DabSample* copy : painted) mark_dab_dirty(context, *copy);
  return changes.any();
}

}  // namespace

void record_triangle_tiles(CanvasRecorder& recorder, const ToolContext& context, const SurfaceView& surface,
                           std::span<const std::uint32_t> triangles) {
  const mathlib::IVec2 size = context.layer_resolution;
  for (std::uint32_t k : triangles) {
    // Skips indices the surface does not have, since the UV lookup below needs a valid triangle.
    if (!surface.has_triangle(k)) continue;
    // Tiles follow from the UV footprint at layer resolution. With a width of 1024 and tiles of
    // 256, u from 0.3 to 0.6 spans texels 307 to 614, thus tile columns 1 and 2. Targets share one
    // size, so the same tile list serves each of them. Neighbouring triangles may name a tile
    // again.
    for (std::uint64_t tile : model::tiles_covering_uv_triangle(surface.triangle_uvs(k), size.x, size.y,
                                                               recorder.tile_size()))
      for (const ToolTarget& target : context.targets)
        (void)recorder.record_tile(context.texture_set_index, context.layer_index, target.domain, size.x, size.y,
                                   *target.canvas, tile);
  }
}

std::vector<std::uint32_t> dab_triangles(const SurfaceInfluenceProvider& influence, const ToolContext& context,
                                         const SurfaceView& surface, const DabSample& dab) {
  std::vector<std::uint32_t> out;
  // The hierarchy only narrows the candidates by position. Each index is then checked against
  // `source_faces` before it is used there, and the influence is asked about the source face, not
  // the paint triangle.
  if (const model::SurfaceRuntime* rt = model::surface::find_surface_runtime(*context.paint_surface))
    for (std::uint32_t t : rt->visibility_query.hierarchy.query(dab.position, dab.radius))
      if (t < surface.source_faces.size() &&
          ToolTargetFilter::accepts_triangle(influence, *context.paint, surface, surface.source_faces[t]))
        out.push_back(t);
  return out;
}

std::vector<std::uint32_t> record_dab_triangles(history::CanvasRecorder* recorder,
                                                const SurfaceInfluenceProvider& influence, const ToolContext& context,
                                                const SurfaceView& surface, const DabSample& dab) {
  std::vector<std::uint32_t> triangles = dab_triangles(influence, context, surface, dab);
  // A null recorder skips only the saving for undo; the display tiles are marked either way.
  if (recorder) record_triangle_tiles(*recorder, context, surface, triangles);
  if (context.texture_set) mark_display_tiles_dirty(*context.texture_set, surface, triangles);
  return triangles;
}

std::vector<Vec2> shape_clip_outline(const ShapeClipTool& tool) { return viewport_shape_outline(tool.shape); }

void add_shape_point(ShapeClipTool& tool, Vec2 p) {
  ViewportShapeState& shape = tool.shape;
  // Two-point shapes live in `drag` and the lasso in `lasso_points`; the current kind decides
  // which one the pointer feeds.
  if (shape.shape.get() != ViewportShapeKind::Lasso) {
    // A release without its press has no start: the drag stays absent.
    if (shape.drag) shape.drag->end = p;
    return;
  }
  if (shape.lasso_points.empty()) {
    shape.lasso_points.push_back(p);
    return;
  }
  const Vec2 d = p - shape.lasso_points.back();
  // Compares squared lengths, 36 being 6 squared. The distance runs from the last kept point, so
  // slow movement adds up: of two steps of 4 pixels in a line, the first is dropped and the
  // second, now 8 away, is kept.
  if (mathlib::dot(d, d) > 36.0f) shape.lasso_points.push_back(p);
}

void begin_tool_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& s) {
  if (auto* gradient = std::get_if<GradientTool>(&tool)) {
    gradient_point(*gradient, context, s);
    gradient_previews(*gradient, context);
  } else if (auto* filter = std::get_if<FilterTool>(&tool)) {
    // Both ends start at the press, so the first preview shows a drag of zero length.
    filter->drag_start_x = filter->current_x = s.x;
    filter_preview(*filter, context);
  } else if (auto* clip = std::get_if<ShapeClipTool>(&tool)) {
    ViewportShapeState& shape = clip->shape;
    // Both forms of the gesture are cleared whatever the kind, so nothing remains from an earlier
    // gesture made with another shape.
    shape.lasso_points.clear();
    shape.drag.reset();
    if (shape.shape.get() == ViewportShapeKind::Lasso)
      shape.lasso_points.push_back({s.x, s.y});
    else
      shape.drag = ShapeDrag{{s.x, s.y}, {s.x, s.y}};
    shape_clip_previews(*clip, context);
  } else if (auto* stamp = std::get_if<StampTool>(&tool)) {
    dab_previews(*stamp, context, s);
  } else if (auto* decal = std::get_if<DecalTool>(&tool)) {
    dab_previews(*decal, context, s);
  }
}

void update_tool_preview(Tool& tool, const ToolContext& context, const ToolPointerSample& s) {
  if (auto* gradient = std::get_if<GradientTool>(&tool)) {
    gradient_point(*gradient, context, s);
    gradient_previews(*gradient, context);
  } else if (auto* filter = std::get_if<FilterTool>(&tool)) {
    // Only the moving end changes; `drag_start_x` must keep the press position, from which the
    // strength is measured.
    filter->current_x = s.x;
    filter_preview(*filter, context);
  } else if (auto* clip = std::get_if<ShapeClipTool>(&tool)) {
    add_shape_point(*clip, {s.x, s.y});
    shape_clip_previews(*clip, context);
  } else if (auto* stamp = std::get_if<StampTool>(&tool)) {
    dab_previews(*stamp, context, s);
  } else if (auto* decal = std::get_if<DecalTool>(&tool)) {
    dab_previews(*decal, context, s);
  }
}

std::unique_ptr<HistoryRecorder> commit_tool(Tool& tool, const ToolContext& context, const ToolPointerSample& s,
                                             HistoryEntry entry) {
  // Created before the dispatch because the commits save tiles into it as they go, even though it
  // may be dropped at the end.
  auto recorder = std::make_unique<CanvasRecorder>(std::move(entry));
  bool changed = false;
  if (auto* gradient = std::get_if<GradientTool>(&tool))
    changed = commit_gradient(*gradient, context, s, *recorder);
  else if (auto* filter = std::get_if<FilterTool>(&tool))
    changed = commit_filter(*filter, context, s, *recorder);
  else if (auto* clip = std::get_if<ShapeClipTool>(&tool))
    changed = commit_shape_clip(*clip, context, s, *recorder);
  else if (auto* stamp = std::get_if<StampTool>(&tool))
    changed = commit_dab(*stamp, context, s, *recorder);
  else if (auto* decal = std::get_if<DecalTool>(&tool))
    changed = commit_dab(*decal, context, s, *recorder);
  // A commit that changed no texel (a lasso with no area, a gradient of no
  // length, a stamp that hits nothing) gives no step, as a brush stroke
  // that painted nothing: its undo would visibly do nothing, and pushing it
  // would empty the redo list. The recorder's saved tiles go with it.
  if (!changed) recorder.reset();
  return recorder;
}

}  // namespace core::state::tool
