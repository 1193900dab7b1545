#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/model/dirty_region.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/viewport_query.hpp"
#include "core/state/tool/surface_view.hpp"
#include "core/state/tool/texel_paint.hpp"
#include "core/state/tool/tool_target.hpp"
#include "mathlib/vec.hpp"

// The two parallel passes every pixel-changing tool runs its per-texel work
// in, on the shared job pool while the calling thread waits:
// - the triangle pass commits into layer canvases: every texel whose centre
//   a paint triangle's UV footprint covers (UVs repeat over the canvas) is
//   handed to the tool with its surface sample;
// - the viewport pass draws a live preview: every pixel of a viewport
//   rectangle is handed to the tool, which reads the pixel's pick record and
//   writes the view's preview canvases.
// Both keep each texel or pixel to one job at a time, so tool work needs no
// locks; the triangle pass also keeps the result independent of the number
// of threads.
namespace core::state::tool {

/// Whether any texel of a pass changed: marked from the pass's jobs, read
/// once the pass has returned. A commit that changed nothing makes no undo
/// step.
class TexelChanges {
 public:
  void mark() {
    // Most texels of a commit change: after the first, the jobs only read
    // the flag and keep its cache line shared.
    if (!changed_.load(std::memory_order_relaxed)) changed_.store(true, std::memory_order_relaxed);
  }
  bool any() const { return changed_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> changed_{false};
};

/// A tool's work on one covered texel of the triangle pass: the texel
/// (already wrapped into the canvas) and its surface sample (source-face
/// weights, position, source face; `column` and `row` are the texel).
/// Answers whether it took the texel: whether it applied its effect there
/// with a positive weight, changed or not (white painted over white is
/// taken). A texel it declines it must leave exactly as it was: another
/// triangle over the same texel may take it next.
using TriangleTexelWork = std::function<bool(std::uint16_t column, std::uint16_t row, const TexelSample& sample)>;

/// Visits, band of 16 canvas rows by band of rows in parallel, every texel
/// of every list in `lists` (each sorted by row, as the rasteriser makes
/// them): within a band the lists are visited in list order, so two lists
/// that reach the same texel (overlapping or wrapped UV islands) never
/// visit it from two jobs at once, and every texel sees the lists in the
/// same order as a single loop over them would. `visit` gets the list's
/// position and the texel. Returns when all is visited.
void visit_texel_bands(std::span<const std::span<const CachedTexel>> lists,
                       const std::function<void(std::size_t list, const CachedTexel& texel)>& visit);

/// `visit_texel_bands` with a list's texels of one band handed over at once:
/// `visit` gets the list's position and its texels in the band, in list
/// order. Same bands, same order, same guarantees.
void visit_texel_band_runs(std::span<const std::span<const CachedTexel>> lists,
                           const std::function<void(std::size_t list, std::span<const CachedTexel> texels)>& visit);

/// The surface sample of `texel` of painted triangle `triangle` (which the
/// surface must have): the source-face weights and position interpolated
/// over the triangle's corners, its source face, the texel's column and row.
TexelSample texel_sample(const SurfaceView& surface, std::uint32_t triangle, const CachedTexel& texel);

/// The surface sample that view pixel (`column`, `row`) with pick record
/// `pixel` shows: the record's weights, position and triangle.
TexelSample pixel_sample(const ToolBlitPixel& pixel, std::uint32_t column, std::uint32_t row);

/// The triangle pass: runs `work` for the texels of a `resolution` canvas
/// whose centre lies inside one of the painted `triangles` of `surface`
/// (half-open rows and columns, so a texel centre on an edge two triangles
/// share belongs to one of them; triangles the surface does not have,
/// degenerate ones and a canvas without texels give nothing). A texel goes
/// to the first triangle whose `work` takes it, the surface's own triangles
/// in list order before the pieces of the padding skirt in list order:
/// `work` runs for each triangle that reaches the texel until one takes it,
/// and never after, so a tool that blends into the texel (a gradient, a
/// clip at part strength) blends once. Where two islands share texels
/// (stacked or mirrored UVs) a gesture over one of them paints the shared
/// texels from that one, as its preview showed, whichever is listed first;
/// a texel no triangle takes stays as it was. A skirt piece never takes a
/// texel that a listed surface triangle reaches, taken or not: the texel
/// shows that surface point, and keeps what the surface gives it. A skirt
/// piece reaches only the texels of its island's repetition of the texture
/// (its source face's `face_uv_tile`): beyond the texture's edge it would
/// wrap onto the surface at the other side (where UVs run from u = 0 to
/// u = 1, the island's own other end), whether or not the pass lists the
/// triangles there.
/// Never two jobs on one texel at once; which triangle takes a texel does
/// not depend on the number of threads. Texel coordinates fit 16 bits:
/// canvases up to 65536 texels a side. Main thread; `work` runs on the
/// pool.
void for_each_triangle_texel(std::span<const std::uint32_t> triangles, const SurfaceView& surface,
                             mathlib::IVec2 resolution, const TriangleTexelWork& work);

/// One symmetry copy's part of a triangle pass: the painted triangles it
/// reaches, and its work on a texel in two steps.
struct TriangleTexelCopy {
  std::span<const std::uint32_t> triangles;
  /// How strongly the copy would apply its effect at a texel with this
  /// sample (0 or less: not at all). Changes nothing. Empty: 1 everywhere.
  std::function<float(const TexelSample& sample)> weigh;
  /// Applies the effect at the texel with the weight `weigh` gave there;
  /// answers whether it took the texel, as `TriangleTexelWork` does.
  std::function<bool(std::uint16_t column, std::uint16_t row, const TexelSample& sample, float weight)> apply;
};

/// The triangle pass over the symmetry copies of one gesture step (copy 0
/// first): as the pass over one list, over the triangles any copy lists
/// (in the order of their first listing, the surface's own before the
/// skirt's), a texel going to the first triangle at which a copy takes it.
/// There the copies that list the triangle are weighed at the texel and
/// the one that weighs it most applies its effect (on a tie the first; one
/// that declines passes the texel to the next strongest). A texel takes one
/// share of the step's paint however many copies reach it, the strongest,
/// as the preview shows the copies (`strongest_copy`): where the copies'
/// triangles share texels (a model whose halves mirror each other in space
/// and in the texture, or stack on one island) the mirrored copy does not
/// paint again what the gesture painted, and where two copies reach one
/// surface point (a gesture by the mirror plane) that point is painted
/// once, alike on both sides of the plane. Main thread; the works run on
/// the pool.
void for_each_triangle_texel(std::span<const TriangleTexelCopy> copies, const SurfaceView& surface,
                             mathlib::IVec2 resolution);

/// Copies 0 to `count` - 1 (at most 32) as bits for `strongest_copy`.
constexpr std::uint32_t first_copies(std::size_t count) {
  return count >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
}

/// Which of the symmetry copies `copies` (bit c: copy c) weighs a point
/// most: `weigh(c)`, asked once for each in copy order, is copy c's weight
/// there; the first of the strongest, or none when no copy weighs it more
/// than 0. Its weight in `weight`. The one rule by which a texel or pixel
/// that several copies reach takes one share of them, in the previews and
/// the commits alike. Any thread.
template <class Weigh>
std::optional<std::size_t> strongest_copy(std::uint32_t copies, const Weigh& weigh, float& weight) {
  std::optional<std::size_t> best;
  weight = 0.0f;
  for (std::uint32_t m = copies; m != 0; m &= m - 1) {
    const auto c = static_cast<std::size_t>(std::countr_zero(m));
    const float w = weigh(c);
    if (w > weight) {
      weight = w;
      best = c;
    }
  }
  return best;
}

/// Hands every pixel of the union of `rects` within a `size` viewport over
/// once: each part of the union that no earlier rectangle covers, clipped
/// to the viewport, goes to `columns(x0, x1, y0, y1)` (columns [x0, x1) of
/// rows [y0, y1)): whole, on the calling thread, when the part (unclipped)
/// has at most 2048 pixels, else in ranges of its columns shared out
/// between the pool's jobs. Returns when all are handed over. Main thread.
void for_each_rect_part(
    std::span<const model::IRect> rects, mathlib::IVec2 size,
    const std::function<void(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1)>& columns);

/// The viewport pass: runs `work` (column, row) for every pixel of `rect`
/// (none: the whole viewport) clipped to the viewport of `query`; `work`
/// answers whether it drew into view 0's preview canvases at the pixel.
/// Above 2048 pixels in the unclipped rectangle the columns are shared out
/// between the pool's jobs (each pixel to one job); otherwise one loop visits
/// columns in order and rows in order within each. Afterwards, on the
/// calling thread, the bounding box of the pixels drawn into (nothing when
/// none was) is added to the query's dirty rectangles and to view 0's
/// `preview_drawn`, and the preview-changed flag is set. Main thread.
void for_each_view_pixel(const ViewportQuery& query, std::optional<model::IRect> rect,
                         const std::function<bool(std::uint32_t column, std::uint32_t row)>& work);

/// The viewport pass over several rectangles (the symmetry copies' dabs of
/// one step): `work` runs once for every pixel of their union clipped to
/// the viewport, each part as `for_each_rect_part` hands it over, columns
/// in order and rows in order within each. `work` decides between the
/// copies at the pixel. Afterwards as above. Main thread.
void for_each_view_pixel(const ViewportQuery& query, std::span<const model::IRect> rects,
                         const std::function<bool(std::uint32_t column, std::uint32_t row)>& work);

/// What the stamp and decal tools paint one dab with, in a preview or a
/// commit. Borrowed for the pass; read-only.
struct StampPass {
  const SurfacePaintKernel& kernel;
  const SurfaceInfluenceProvider& influence;
  const BrushFalloff& falloff;
  const PaintContext& context;
  const BrushDab& dab;
  const SurfaceView& surface;
  std::span<const ToolTarget> targets;
};

/// The stamp's work on one texel of a commit's triangle pass: weight =
/// brush kernel of the dab x influence; when positive, the paint kernel on
/// every target's layer canvas at the texel, in target order, marking
/// `changes` when a target's texel changed. The caller passes only
/// triangles its target filter accepts. Answers whether it took the texel
/// (a positive weight and a target), as `TriangleTexelWork` does. Any pool
/// thread: writes only the given texel.
bool stamp_texel(const StampPass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& sample,
                 TexelChanges& changes);

/// The stamp's weight at `sample`: brush kernel of the dab x influence (0
/// or less: it leaves the point alone). Any thread.
float stamp_weight(const StampPass& pass, const TexelSample& sample);

/// `stamp_texel` with the sample's weight given (`stamp_weight`).
bool stamp_texel(const StampPass& pass, std::uint16_t column, std::uint16_t row, const TexelSample& sample,
                 float weight, TexelChanges& changes);

/// The stamp's work on one pixel of a preview's viewport pass over view 0
/// of `query`, for the symmetry copies of one dab (`passes`, copy 0 first,
/// sharing their settings): nothing where the view shows no surface (or the
/// pixel lies outside its records) or the target filter refuses the
/// triangle; otherwise as `stamp_texel` with the copy that weighs the pixel
/// most (`strongest_copy`), into the view's preview canvas of each target's
/// domain at the pixel. Answers whether it drew. A target naming a preview
/// canvas the view does not have is a broken invariant. Any pool thread:
/// writes only the given pixel.
bool stamp_preview_pixel(std::span<const StampPass> passes, const ViewportQuery& query, std::uint32_t column,
                         std::uint32_t row);

}  // namespace core::state::tool
