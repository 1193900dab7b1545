/*
 * Paints the inside of a screen outline by projecting surface points through each symmetry copy's
 * view and running an even-odd test on the result. Preview and commit share clip_weight, so both
 * judge a point in the same way. The preview walks view 0's pixels and writes preview canvases,
 * while the commit walks the texels of candidate triangles and writes layer canvases.
 * cull_to_outline is a cheaper box test for narrowing candidates; the exact decision is still made
 * for each texel.
 */
#include "core/state/tool/shape_clip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_blit_slot.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/tool_state.hpp"
#include "support/fatal.hpp"

namespace core::state::tool {
namespace {

using mathlib::Vec2;
using mathlib::Vec3;
using mathlib::Vec4;

// Both passes dereference these three pointers without testing them again, so they must return
// early when this is false.
bool can_run(const ToolContext& context) { return context.paint && context.paint_surface && context.domains; }

// The screen pixel of `p` for culling: not clamped; NaN when it does not
// project.
Vec2 cull_pixel(const ViewProjection& view, Vec3 p) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Vec4 k = view.matrix * Vec4{p.x, p.y, p.z, 1.0f};
  // The negated comparison also catches a NaN w, which a plain "less than" test would let through
  // to the division.
  if (!(std::abs(k.w) >= 1e-6f) || view.size.x < 1 || view.size.y < 1) return {kNaN, kNaN};
  const float sx = static_cast<float>(std::max(view.size.x - 1, 1));
  const float sy = static_cast<float>(std::max(view.size.y - 1, 1));
  // Maps -1..1 to 0..size - 1 and flips y, because pixel rows grow downwards. In a view 101 pixels
  // wide, x / w = 0 gives (0 + 1) * 0.5 * 100 = 50.
  return {(k.x / k.w + 1.0f) * 0.5f * sx, (1.0f - k.y / k.w) * 0.5f * sy};
}

}  // namespace

bool outline_contains(std::span<const Vec2> outline, std::optional<Vec2> point) {
  const std::size_t n = outline.size();
  if (!point || n <= 2) return false;
  const float px = point->x, py = point->y;
  bool inside = false;
  // Vertex a trails b and starts at the last vertex, so the closing edge is tested without the
  // outline repeating its first point.
  for (std::size_t b = 0, a = n - 1; b < n; a = b++) {
    const Vec2 pa = outline[a], pb = outline[b];
    // The first half holds only when the edge's ends lie on different sides of the row, so the
    // division never sees pa.y equal to pb.y. For the square (0,0) (4,0) (4,4) (0,4) and the point
    // (1,2), the edge at x = 4 toggles, the edge at x = 0 does not, and the point is inside.
    if ((py < pb.y) != (py < pa.y) && px < (py - pb.y) * (pa.x - pb.x) / (pa.y - pb.y) + pb.x) inside = !inside;
  }
  return inside;
}

std::optional<ViewProjection> view_projection_of(std::span<const ToolBlitSlot> views, std::size_t copy) {
  if (copy >= views.size()) return std::nullopt;
  return ViewProjection{views[copy].projection * views[copy].view, views[copy].resolution};
}

// Keeping too much here costs only time, since the commit tests every texel against the outline
// itself. Dropping a triangle that reaches the outline would leave a hole in the paint.
std::vector<std::uint32_t> cull_to_outline(std::span<const std::uint32_t> candidates, const SurfaceView& surface,
                                           const ViewProjection& view, std::span<const Vec2> outline) {
  // There is no box to build from an empty outline, and outline[0] below would not exist.
  if (outline.empty()) return {candidates.begin(), candidates.end()};
  Vec2 lo = outline[0], hi = outline[0];
  for (Vec2 p : outline) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  std::vector<std::uint32_t> kept;
  for (std::uint32_t t : candidates) {
    if (!surface.has_triangle(t)) continue;
    Vec2 a = cull_pixel(view, surface.positions[3 * std::size_t{t}]);
    Vec2 tmin = a, tmax = a;
    // Tracked separately because std::min and std::max called this way return the old bound when
    // the new value is NaN, so the box alone would hide a corner that failed to project.
    bool finite = std::isfinite(a.x) && std::isfinite(a.y);
    for (std::size_t k = 1; k < 3; ++k) {
      const Vec2 p = cull_pixel(view, surface.positions[3 * std::size_t{t} + k]);
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      tmin = {std::min(tmin.x, p.x), std::min(tmin.y, p.y)};
      tmax = {std::max(tmax.x, p.x), std::max(tmax.y, p.y)};
    }
    // A corner off the screen leaves the decision to the texels.
    if (!finite || (tmin.x < hi.x && tmax.x > lo.x && tmin.y < hi.y && tmax.y > lo.y)) kept.push_back(t);
  }
  return kept;
}

namespace {

// What one copy of the clip paints with: its view and its dab.
struct ClipCopy {
  std::uint32_t copy;
  ViewProjection view;
  // The paint kernel needs a dab although a clip has no brush position; whole_surface_dab supplies
  // it.
  BrushDab dab;
};

// The clip's weight of copy `clip` at a surface point: its influence where
// the point projects inside the outline through the copy's view, else 0.
float clip_weight(const ShapeClipTool& tool, std::span<const Vec2> outline, const ToolContext& context,
                  const SurfaceView& surface, const ClipCopy& clip, const TexelSample& sample) {
  // A position that does not project arrives as an empty optional, which counts as outside. The
  // influence is evaluated only for points within the outline.
  if (!outline_contains(outline, project_to_viewport(clip.view, sample.position))) return 0.0f;
  return Influence::weight_at(tool.influence, *context.paint, surface, clip.copy, sample);
}

}  // namespace

void shape_clip_preview(const ShapeClipTool& tool, std::span<const Vec2> outline, const ToolContext& context,
                        std::size_t copies) {
  if (context.texture_set && context.texture_set->display_mode == model::TextureSetDisplayMode::GpuForward) return;
  if (outline.size() <= 2 || !can_run(context) || copies == 0) return;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  std::vector<ClipCopy> clips;
  std::vector<model::IRect> rects;
  for (std::size_t k = 0; k < copies; ++k) {
    const std::optional<ViewProjection> view = view_projection_of(context.query.views, k);
    // clips, rects and the views share the index k in this function, so a copy without a view
    // cannot simply be skipped as the commit does.
    if (!view) support::fatal("Index out of bounds");
    const auto copy = static_cast<std::uint32_t>(k);
    clips.push_back({copy, *view,
                     whole_surface_dab(*context.paint, *context.paint_surface, *context.domains,
                                       target_domains(context.targets), copy)});
    rects.push_back({0, 0, std::min(view->size.x, context.query.size.x), std::min(view->size.y, context.query.size.y)});
  }
  const std::span<const ToolTarget> targets = context.targets;
  for_each_view_pixel(context.query, rects, [&](std::uint32_t column, std::uint32_t row) {
    // Pixels come from view 0 for every copy. The copies differ only in the projection applied to
    // the pixel's surface position.
    ToolBlitSlot& slot = context.query.views[0];
    const ToolBlitPixel* pixel = slot.pixel_at(column, row);
    if (!pixel || !pixel->has_triangle()) return false;
    if (!ToolTargetFilter::accepts_triangle(tool.influence, *context.paint, surface, pixel->triangle)) return false;
    const TexelSample sample = pixel_sample(*pixel, column, row);
    float w = 0.0f;
    const std::optional<std::size_t> copy = strongest_copy(
        first_copies(clips.size()),
        [&](std::size_t k) {
          // The walk receives the rects of all copies, so each copy has to check its own. With
          // widths 100 and 60, column 80 can count for copy 0 but weighs 0 for copy 1.
          if (std::int64_t{column} >= rects[k].w || std::int64_t{row} >= rects[k].h) return 0.0f;
          return clip_weight(tool, outline, context, surface, clips[k], sample);
        },
        w);
    if (!copy) return false;
    const DabPaint paint{tool.kernel, *context.paint, clips[*copy].dab, surface};
    auto& canvases = slot.domain_canvases.canvases;
    bool drew = false;
    // j stays the position in the target list even when a target without a canvas is skipped, so
    // the kernel's target index does not shift.
    for (std::size_t j = 0; j < targets.size(); ++j)
      if (targets[j].domain < canvases.size()) {
        paint_kernel(canvases[static_cast<std::size_t>(targets[j].domain)], column, row, sample, w, j, paint);
        drew = true;
      }
    return drew;
  });
}

bool shape_clip_commit(const ShapeClipTool& tool, std::span<const Vec2> outline, const ToolContext& context,
                       std::span<const ShapeClipCopy> copies) {
  if (outline.size() <= 2 || !can_run(context) || context.targets.empty()) return false;
  const SurfaceView surface = SurfaceView::of(*context.paint_surface);
  std::vector<ClipCopy> clips;
  std::vector<std::span<const std::uint32_t>> triangles;
  for (const ShapeClipCopy& c : copies)
    if (const std::optional<ViewProjection> view = view_projection_of(context.query.views, c.copy)) {
      // A copy without a view is left out of both lists, which keeps clips[k] and triangles[k]
      // paired. From here k may differ from the copy's number, which is why ClipCopy stores it.
      clips.push_back({c.copy, *view,
                       whole_surface_dab(*context.paint, *context.paint_surface, *context.domains,
                                         target_domains(context.targets), c.copy)});
      triangles.push_back(c.triangles);
    }
  const std::span<const ToolTarget> targets = context.targets;
  TexelChanges changes;
  std::vector<TriangleTexelCopy> passes;
  // The callbacks capture k by value because they run after this loop has ended. What they capture
  // by reference lives until the function returns.
  for (std::size_t k = 0; k < clips.size(); ++k)
    passes.push_back(
        {triangles[k],
         [&, k](const TexelSample& sample) { return clip_weight(tool, outline, context, surface, clips[k], sample); },
         [&, k](std::uint16_t column, std::uint16_t row, const TexelSample& sample, float w) {
           const DabPaint paint{tool.kernel, *context.paint, clips[k].dab, surface};
           for (std::size_t j = 0; j < targets.size(); ++j)
             if (paint_kernel(*targets[j].canvas, column, row, sample, w, j, paint)) changes.mark();
           // Reports the texel as taken even if no canvas value changed; actual changes are
           // tracked through changes.
           return true;
         }});
  for_each_triangle_texel(passes, surface, context.layer_resolution);
  return changes.any();
}

}  // namespace core::state::tool
