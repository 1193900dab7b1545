#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/surface_view.hpp"
#include "mathlib/vec.hpp"

// Where a dab becomes pixels: every texel that a triangle under the dab
// covers in its texture's UV space is weighted by the brush kernel times the
// influence and painted into each target canvas by the paint kernel. A
// triangle's texels come from the stroke's raster cache or are rasterised on
// the spot with the same fill rule.
namespace core::state::tool {

class RasterCache;

/// How many texels the 8-bit dab loop (rgba8_dab_loop.hpp) paints at once.
/// Every width gives the same bits; tests run each.
enum class DabLanes : std::uint8_t {
  /// Sixteen where the processor has AVX-512, else as `Eight`.
  Widest,
  /// Eight where the processor has AVX2, else four.
  Eight,
  /// Four, on any processor.
  Four,
  /// One texel after another.
  One,
};

/// One texel of a triangle's texel list (12 bytes): the weights of the
/// triangle's first two corners at the texel centre, and the texel,
/// already wrapped into the canvas.
struct CachedTexel {
  mathlib::Vec2 barycentric;
  std::uint16_t column = 0;
  std::uint16_t row = 0;

  friend bool operator==(const CachedTexel&, const CachedTexel&) = default;
};
static_assert(sizeof(CachedTexel) == 12);

/// One bit per texel of the canvas rows that some texel lists reach, whole
/// 64-bit words per row: which texels a pass has handed out. The jobs of a
/// banded visit (`visit_texel_bands`) touch only their own rows' words, so
/// they need no locks. All clear at first.
class TexelBits {
 public:
  /// A texel's word and its bit in it.
  struct Place {
    std::size_t word;
    std::uint64_t bit;
  };

  /// Bits for the rows of a `width`-texel canvas that `lists` (wrapped
  /// texel lists, each ordered by row) reach; none when every list is
  /// empty.
  TexelBits(std::span<const std::span<const CachedTexel>> lists, std::int32_t width);

  /// Whether the lists reach no row.
  bool empty() const { return words_.empty(); }
  /// The place of `texel`, which must lie on a reached row and within the
  /// width.
  Place at(const CachedTexel& texel) const {
    return {static_cast<std::size_t>(texel.row - first_row_) * words_per_row_ + texel.column / 64,
            std::uint64_t{1} << (texel.column % 64)};
  }
  std::uint64_t& word(std::size_t w) { return words_[w]; }
  /// Sets the bit of `texel`; whether it was clear.
  bool take(const CachedTexel& texel) {
    const Place p = at(texel);
    if (words_[p.word] & p.bit) return false;
    words_[p.word] |= p.bit;
    return true;
  }
  /// `take` for the texels of `lanes` (bit k: column `first.column` + k,
  /// at most 32 of them) on the row of `first`, all within the width:
  /// which of them were clear, as bits alike.
  std::uint32_t take_run(const CachedTexel& first, std::uint32_t lanes) {
    const Place p = at(first);
    const unsigned shift = first.column % 64;
    const std::uint64_t low = std::uint64_t{lanes} << shift;
    std::uint64_t& w0 = words_[p.word];
    std::uint64_t clear = (low & ~w0) >> shift;
    w0 |= low;
    if (shift > 32) {
      const std::uint64_t high = std::uint64_t{lanes} >> (64 - shift);
      if (high != 0) {
        std::uint64_t& w1 = words_[p.word + 1];
        clear |= (high & ~w1) << (64 - shift);
        w1 |= high;
      }
    }
    return static_cast<std::uint32_t>(clear);
  }
  bool test(const CachedTexel& texel) const {
    const Place p = at(texel);
    return (words_[p.word] & p.bit) != 0;
  }

 private:
  std::int64_t first_row_ = 0;
  std::size_t words_per_row_ = 0;
  std::vector<std::uint64_t> words_;
};

/// The texels of one row of a triangle, before wrapping: columns
/// `first_column` to `first_column + count - 1` of row `row`, where the
/// weights of corners A and B are (`w0`, `w1`) at the first texel centre and
/// advance by (`step0`, `step1`) per column.
struct TexelRun {
  std::int64_t row = 0;
  std::int64_t first_column = 0;
  std::int64_t count = 0;
  float w0 = 0.0f, w1 = 0.0f;
  float step0 = 0.0f, step1 = 0.0f;
};

/// The rows of the UV triangle `uv` (corners A, B, C) on a `width` x
/// `height` canvas, top to bottom, as runs of texels whose centres it
/// covers: a texel belongs to the triangle when its centre lies in the
/// half-open span of its row (columns ceil(left - 0.5) to ceil(right - 0.5)
/// - 1, rows likewise), so texel centres on an edge that two triangles
/// share belong to one of them only. Runs are not wrapped (UVs outside
/// [0, 1] give rows and columns outside the canvas; callers wrap them, the
/// texture repeats). Nothing for a triangle of (nearly) zero area, a canvas
/// without texels, or corners that are not finite or lie more than 2^24
/// texels out (only a damaged mesh has those).
void rasterize_rows(const std::array<mathlib::Vec2, 3>& uv, std::int32_t width, std::int32_t height,
                    const std::function<void(const TexelRun&)>& visit);

/// The texel list of painted triangle `triangle` of `surface` for a
/// `width` x `height` canvas, ordered by row (rasterisation order within
/// a row; a triangle that wraps around the texture has its rows sorted,
/// keeping the order of equal rows). A piece of the padding skirt keeps
/// only the texels of its island's repetition of the texture (its source
/// face's `face_uv_tile`: columns tile.x x `width` to (tile.x + 1) x
/// `width` - 1 before wrapping, rows likewise): beyond the texture's edge it
/// would wrap onto the surface at the other side, where UVs run from u = 0
/// to u = 1 the island's own other end. Empty for a triangle the surface
/// does not have. Any thread.
std::vector<CachedTexel> rasterize_triangle_texels(std::uint32_t triangle, const SurfaceView& surface,
                                                   std::int32_t width, std::int32_t height);

/// The box around the world positions of a texel list's texel centres on
/// painted triangle `triangle`, each position computed exactly as the texel
/// paint computes it: a dab whose disc the box stays clear of weighs every
/// texel of the list 0. `bounded` is false for an empty list or one with a
/// position that is not a number.
struct TexelPositionBox {
  mathlib::Vec3 lo;
  mathlib::Vec3 hi;
  bool bounded = false;
};

/// The box of `texels` (a texel list of painted triangle `triangle`, which
/// the surface must have). Any thread.
TexelPositionBox texel_position_box(std::uint32_t triangle, const SurfaceView& surface,
                                    std::span<const CachedTexel> texels);

/// Whether every point of `box` lies so far beyond the dab's radius that the
/// brush kernel's distance test refuses it whatever the rounding of that
/// distance: then no texel of the list is painted. False for an unbounded
/// box and for a dab whose centre or radius is not finite.
bool is_beyond_dab(const TexelPositionBox& box, const BrushDab& dab);

/// One dab's texel paint: the dab and what it paints with, and the target
/// canvases (target i pairs with dab colour i, colour image i and dithering
/// flag i). Everything is borrowed and read-only for the call, except the
/// targets' texels.
struct TexelPaint {
  DabPaint paint;
  const BrushFalloff& falloff;
  const SurfaceInfluenceProvider& influence;
  std::span<model::layer::CanvasStorage* const> targets;
};

/// Paints one texel of painted triangle `triangle` (its entry `texel` of the
/// texel list): the texel's source-face sample, weight = kernel x influence,
/// and when positive the paint kernel for every target in order. This is the
/// per-texel step `paint_triangles` runs, here taking none of the shortcuts a
/// dab's settings allow there (kernel and influence weighed in full, every
/// target painted by `paint_kernel`). The caller owns the texel in every
/// target.
void paint_texel(const TexelPaint& job, std::uint32_t triangle, const CachedTexel& texel);

/// Paints `triangles` (painted triangles of the surface, in job order) on
/// the parallel job pool. Texel lists come from `cache` when it holds one
/// for the triangle, else they are rasterised now for the cache's
/// resolution. A triangle whose texels all lie beyond the dab
/// (`is_beyond_dab`) is skipped, and each list's texels of a band are
/// painted in one loop that skips texels beyond the dab's radius before the
/// kernel: the same texels change, to the same values, as with
/// `paint_texel` on every texel. The work is split by bands of canvas rows: one job paints
/// all texels of a band, triangle after triangle in job order, so triangles
/// whose UVs overlap (stacked or mirrored islands, UVs that wrap onto each
/// other) never write a texel from two jobs at once, and every texel sees
/// the triangles in the same order whatever the thread count: the result is
/// that of painting the triangles one after the other. Holds the cache's
/// read lock for the call. Returns when all is painted. `lanes` chooses the
/// width of the 8-bit loop's blocks (every width paints the same bits).
void paint_triangles(const TexelPaint& job, const RasterCache& cache, std::span<const std::uint32_t> triangles,
                     DabLanes lanes = DabLanes::Widest);

/// A triangle of a pass over the symmetry copies of one step, with the
/// copies whose lists name it (bit c: copy c).
struct ListedTriangle {
  std::uint32_t triangle;
  std::uint32_t copies;
};

/// The triangles that the copies' `lists` (copy 0 first, at most 32) name,
/// each once in the order of its first listing, with the copies that name
/// it. Lists that are all one span are taken as they stand, entries and
/// all, every copy naming each.
std::vector<ListedTriangle> list_copies_triangles(std::span<const std::span<const std::uint32_t>> lists);

/// One symmetry copy of a dab for `paint_triangles`: its texel paint (the
/// copy's dab) and the triangles it may touch, in job order.
struct DabCopyPaint {
  TexelPaint paint;
  std::span<const std::uint32_t> triangles;
};

/// `paint_triangles` for the symmetry copies of one dab (copy 0 first),
/// painted together, by bands as above: every triangle any copy lists, once
/// (in the order of its first listing). One copy paints as above. With more
/// than one, a texel takes one share of the dab: at the first triangle over
/// it where a copy weighs it more than 0, from the copy that weighs it most
/// there (on a tie the first), as the viewport preview shows the copies
/// (`preview_pixel`). Where the copies' triangles share texels (a model
/// whose halves mirror each other in the texture) the dab's mirror image
/// does not paint again what the dab painted, and a dab by the mirror plane
/// paints the surface points its image reaches too once, alike on both
/// sides.
void paint_triangles(std::span<const DabCopyPaint> copies, const RasterCache& cache,
                     DabLanes lanes = DabLanes::Widest);

}  // namespace core::state::tool
