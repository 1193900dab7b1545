#pragma once

#include <algorithm>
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

/// The part of a canvas that texel lists reach: columns `first_column` to
/// `last_column` and rows `first_row` to `last_row`, inclusive (a list that
/// wraps around the texture's edge reaches both sides, and what lies
/// between). Empty, the first past the last, at first.
struct TexelRect {
  std::uint16_t first_column = 0xFFFF, last_column = 0;
  std::uint16_t first_row = 0xFFFF, last_row = 0;

  bool empty() const { return last_column < first_column || last_row < first_row; }
  /// Whether some texel lies in both.
  bool overlaps(const TexelRect& o) const {
    return !empty() && !o.empty() && first_column <= o.last_column && o.first_column <= last_column &&
           first_row <= o.last_row && o.first_row <= last_row;
  }
  /// Grows to take in `o` as well.
  void add(const TexelRect& o) {
    if (o.empty()) return;
    first_column = std::min(first_column, o.first_column), last_column = std::max(last_column, o.last_column);
    first_row = std::min(first_row, o.first_row), last_row = std::max(last_row, o.last_row);
  }
  friend bool operator==(const TexelRect&, const TexelRect&) = default;
};

/// The rectangle of `texels` (wrapped, ordered by row, as texel lists
/// are): every texel of the list lies in it, and it is no larger. Any
/// thread.
TexelRect texel_rect(std::span<const CachedTexel> texels);

/// One bit per texel of a part of the canvas, whole 64-bit words per row:
/// which texels a pass has handed out. The jobs of a banded visit
/// (`visit_texel_bands`) touch only their own rows' words, so they need no
/// locks. All clear at first.
class TexelBits {
 public:
  /// A texel's word and its bit in it.
  struct Place {
    std::size_t word;
    std::uint64_t bit;
  };

  /// Bits for the rows of a `width`-texel canvas that `lists` (wrapped
  /// texel lists, each ordered by row) reach, across the width; none when
  /// every list is empty.
  TexelBits(std::span<const std::span<const CachedTexel>> lists, std::int32_t width);
  /// Bits for the texels of `reach` (and the rest of its words); none when
  /// it is empty.
  explicit TexelBits(const TexelRect& reach);

  /// Whether the bits cover no texel.
  bool empty() const { return words_.empty(); }
  /// The place of `texel`, which must lie in the part covered.
  Place at(const CachedTexel& texel) const {
    return {static_cast<std::size_t>(texel.row - first_row_) * words_per_row_ + texel.column / 64 - first_word_,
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
  /// at most 32 of them) on the row of `first`, all within the part
  /// covered: which of them were clear, as bits alike.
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
  std::size_t first_word_ = 0;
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
/// resolution. A texel takes one share of the dab however many of the
/// triangles reach it (a fold where mirrored halves of a model meet in the
/// texture, stacked islands, UVs that wrap onto each other): at the first
/// triangle over it, in job order, where the dab weighs it more than 0, as
/// the viewport preview shows the surface point of either. A triangle
/// whose texels all lie beyond the dab (`is_beyond_dab`) is skipped, and
/// each list's texels of a band are painted in one loop that skips texels
/// beyond the dab's radius before the kernel: the texels change to the
/// values `paint_texel` gives them. The work is split by bands of canvas
/// rows: one job paints all texels of a band, triangle after triangle in
/// job order, so triangles whose UVs overlap never write a texel from two
/// jobs at once, and which triangle paints a texel does not depend on the
/// thread count. Holds the cache's read lock for the call. Returns when all
/// is painted. `lanes` chooses the width of the 8-bit loop's blocks (every
/// width paints the same bits).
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
/// painted together, by bands as above. A texel takes one share of the dab
/// however many copies and triangles reach it: at the first triangle over
/// it (every triangle any copy lists, once, in the order of its first
/// listing) where a copy weighs it more than 0, from the copy that weighs
/// it most there (`strongest_copy`), as the viewport preview shows the
/// copies (`preview_pixel`). Where the copies' triangles share texels (a
/// model whose halves mirror each other in the texture) the dab's mirror
/// image does not paint again what the dab painted, and a dab by the mirror
/// plane paints the surface points its image reaches too once, alike on
/// both sides. Copies whose texels lie apart (their lists' `TexelRect`s do
/// not overlap) cannot meet at a texel: each paints its own triangles as
/// one copy does, none weighed against the others.
void paint_triangles(std::span<const DabCopyPaint> copies, const RasterCache& cache,
                     DabLanes lanes = DabLanes::Widest);

}  // namespace core::state::tool
