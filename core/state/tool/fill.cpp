/*
 * Paints the topology region under the pointer into the target canvases, each source triangle at
 * most once while it stays in the tool's filled set. A step picks a region per symmetry copy,
 * merges them, drops what is already filled, and maps the remaining source triangles to paint
 * triangles. Those pass the target filter, then their tiles are recorded, and only then are texels
 * painted. Source indices and paint indices are different numberings, and paint_triangles_of is
 * the bridge between them.
 */
#include "core/state/tool/fill.hpp"

#include <algorithm>

#include "core/model/layer/layer.hpp"
#include "core/model/mesh_surface.hpp"
#include "core/model/tile_coverage.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/target_filter.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/tool_context.hpp"
#include "core/state/tool/utils/raster_cache.hpp"

namespace core::state::tool {

void union_with(TriangleSet& target, TriangleSet&& other) {
  if (target.empty()) {
    // An empty target takes over the other set whole, which spares the first region an insertion
    // per member.
    target = std::move(other);
    return;
  }
  target.insert(other.begin(), other.end());
}

std::vector<std::uint32_t> paint_triangles_of(const model::MeshSurface& surface, const TriangleSet& set) {
  const SurfaceView view = SurfaceView::of(surface);
  // One flag per source triangle makes the scan below a lookup instead of a set search. Scanning
  // paint triangles in index order is what keeps the result ascending.
  std::vector<std::uint8_t> marked(surface.source_mesh.triangle_count(), 0);
  for (std::uint32_t t : set)
    if (t < marked.size()) marked[t] = 1;
  std::vector<std::uint32_t> out;
  for (std::size_t k = 0; k < view.triangle_count(); ++k) {
    const std::uint32_t source = view.source_faces[k];
    if (source < marked.size() && marked[source]) out.push_back(static_cast<std::uint32_t>(k));
  }
  return out;
}

void fill_step(FillTool& tool, const ToolContext& context, float x, float y) {
  if (context.surface && context.paint_surface && context.texture_set && context.paint && context.domains) {
    const model::MeshSurface& surface = *context.surface;
    // The region under the pointer in every symmetry copy.
    const auto& axes = context.paint_surface->symmetry.axis;
    // Each active axis doubles the copies: two active axes give 1 << 2 = 4, and none gives 1.
    const std::size_t copies = std::size_t{1} << std::count(axes.begin(), axes.end(), true);
    TriangleSet region;
    for (std::size_t i = 0; i < copies; ++i)
      if (auto t = pick_triangle(context.query, context.content, *context.texture_set, surface, x, y, i))
        union_with(region, triangle_group(*tool.element, surface, *t));

    TriangleSet fresh;
    // Triangles enter the filled set before the target filter runs, so one that the filter rejects
    // is not tried again in this stroke.
    for (std::uint32_t t : region)
      if (tool.filled.insert(t).second) fresh.insert(t);

    const SurfaceView view = SurfaceView::of(surface);
    std::vector<std::uint32_t> triangles = paint_triangles_of(surface, fresh);
    std::erase_if(triangles, [&](std::uint32_t k) {
      return !ToolTargetFilter::accepts_triangle(tool.influence, *context.paint, view, view.source_faces[k]);
    });

    const mathlib::IVec2 size = context.layer_resolution;
    // Recording has to come before the paint pass, since the recorder must see the canvases as
    // they were. Without a recorder the fill still paints.
    if (tool.recorder && !triangles.empty())
      for (std::uint32_t k : triangles)
        for (std::uint64_t tile : model::tiles_covering_uv_triangle(view.triangle_uvs(k), size.x, size.y,
                                                                   tool.recorder->tile_size()))
          for (const ToolTarget& target : context.targets)
            (void)tool.recorder->record_tile(context.texture_set_index, context.layer_index, target.domain, size.x,
                                             size.y, *target.canvas, tile);

    mark_display_tiles_dirty(*context.texture_set, view, paint_triangles_of(surface, region));

    if (!triangles.empty() && !context.targets.empty()) {
      const SurfaceView paint_view = SurfaceView::of(*context.paint_surface);
      const BrushDab dab =
          whole_surface_dab(*context.paint, *context.paint_surface, *context.domains, target_domains(context.targets), 0);
      const DabPaint paint{tool.kernel, *context.paint, dab, paint_view};
      for_each_triangle_texel(triangles, view, size, [&](std::uint16_t column, std::uint16_t row, const TexelSample& s) {
        const float w = Influence::weight_at(tool.influence, *context.paint, paint_view, 0, s);
        // The negated comparison also turns away a NaN weight.
        if (!(w > 0.0f)) return false;
        for (std::size_t j = 0; j < context.targets.size(); ++j)
          paint_kernel(*context.targets[j].canvas, column, row, s, w, j, paint);
        return true;
      });
    }
  }
  context.query.mark_viewport_dirty();
}

}  // namespace core::state::tool
