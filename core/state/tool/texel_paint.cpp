#include "core/state/tool/texel_paint.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>
#include <vector>

#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/rgba8_dab_loop.hpp"
#include "core/state/tool/tile_jobs.hpp"
#include "core/state/tool/utils/raster_cache.hpp"

// Sections: rasterising UV triangles; painting one texel; painting the
// triangles of a dab by row bands.
namespace core::state::tool {
namespace {

using mathlib::Vec2;

constexpr float kEpsilon = 1.1920929e-7f;
// Texel-space coordinates beyond this only come from damaged meshes; they
// would overflow the integer row and column ranges.
constexpr float kFarthestCorner = 16777216.0f;

// x of the edge from `from` to `to` at height y; an edge without height
// gives its start.
float edge_x(Vec2 from, Vec2 to, float y) {
  const float dy = to.y - from.y;
  if (std::fabs(dy) < kEpsilon) return from.x;
  return from.x + (y - from.y) * (to.x - from.x) / dy;
}

// The world position of a texel centre of painted triangle `triangle`
// (corners from 3k): the one expression every texel paint uses, so that a
// box of these positions bounds what the kernel measures.
inline mathlib::Vec3 texel_position(const SurfaceView& s, std::size_t k, const CachedTexel& texel) {
  const float w0 = texel.barycentric.x, w1 = texel.barycentric.y, w2 = 1.0f - w0 - w1;
  return w0 * s.positions[k] + w1 * s.positions[k + 1] + w2 * s.positions[k + 2];
}

// v reduced into [0, size).
std::int64_t wrap(std::int64_t v, std::int64_t size) {
  const std::int64_t r = v % size;
  return r < 0 ? r + size : r;
}

}  // namespace

TexelRect texel_rect(std::span<const CachedTexel> texels) {
  TexelRect r;
  if (texels.empty()) return r;
  r.first_row = texels.front().row;
  r.last_row = texels.back().row;
  for (const CachedTexel& texel : texels) {
    r.first_column = std::min(r.first_column, texel.column);
    r.last_column = std::max(r.last_column, texel.column);
  }
  return r;
}

namespace {

// The rows that `lists` reach, across a `width`-texel canvas.
TexelRect rows_reached(std::span<const std::span<const CachedTexel>> lists, std::int32_t width) {
  TexelRect r;
  for (const std::span<const CachedTexel> list : lists)
    if (!list.empty()) {
      r.first_row = std::min(r.first_row, list.front().row);
      r.last_row = std::max(r.last_row, list.back().row);
    }
  if (width <= 0 || width > 65536) return TexelRect{};
  r.first_column = 0;
  r.last_column = static_cast<std::uint16_t>(width - 1);
  return r;
}

}  // namespace

TexelBits::TexelBits(std::span<const std::span<const CachedTexel>> lists, std::int32_t width)
    : TexelBits(rows_reached(lists, width)) {}

TexelBits::TexelBits(const TexelRect& reach) {
  if (reach.empty()) return;
  first_row_ = reach.first_row;
  first_word_ = reach.first_column / 64u;
  words_per_row_ = reach.last_column / 64u - first_word_ + 1;
  words_.assign(static_cast<std::size_t>(reach.last_row - reach.first_row + 1) * words_per_row_, 0);
}

// ---------------------------------------------------------------------------
// Rasterising UV triangles

void rasterize_rows(const std::array<Vec2, 3>& uv, std::int32_t width, std::int32_t height,
                    const std::function<void(const TexelRun&)>& visit) {
  if (width <= 0 || height <= 0) return;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const Vec2 a{uv[0].x * w, uv[0].y * h}, b{uv[1].x * w, uv[1].y * h}, c{uv[2].x * w, uv[2].y * h};
  for (Vec2 p : {a, b, c})
    if (!(std::fabs(p.x) <= kFarthestCorner && std::fabs(p.y) <= kFarthestCorner)) return;
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < kEpsilon) return;

  // Barycentric weights of A and B at a point are its edge functions over
  // the edges B-C and C-A divided by the area; along a row they change by a
  // fixed step per column.
  const float step0 = -(c.y - b.y) / area, step1 = -(a.y - c.y) / area;
  auto weights_at = [&](float x, float y) {
    return Vec2{((c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x)) / area,
                ((a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x)) / area};
  };

  std::array<Vec2, 3> s = {a, b, c};
  std::stable_sort(s.begin(), s.end(), [](Vec2 p, Vec2 q) { return std::strong_order(p.y, q.y) < 0; });
  const Vec2 top = s[0], mid = s[1], bottom = s[2];

  auto scan = [&](Vec2 from, Vec2 to) {
    const auto first = static_cast<std::int64_t>(std::ceil(from.y - 0.5f));
    const auto end = static_cast<std::int64_t>(std::ceil(to.y - 0.5f));
    for (std::int64_t row = first; row < end; ++row) {
      const float y = static_cast<float>(row) + 0.5f;
      const float x0 = edge_x(top, bottom, y), x1 = edge_x(from, to, y);
      if (!std::isfinite(x0) || !std::isfinite(x1)) continue;
      const auto c0 = static_cast<std::int64_t>(std::ceil(std::min(x0, x1) - 0.5f));
      const auto c1 = static_cast<std::int64_t>(std::ceil(std::max(x0, x1) - 0.5f));
      if (c1 <= c0) continue;
      const Vec2 start = weights_at(static_cast<float>(c0) + 0.5f, y);
      visit(TexelRun{row, c0, c1 - c0, start.x, start.y, step0, step1});
    }
  };
  if (std::fabs(mid.y - top.y) > kEpsilon) scan(top, mid);
  if (std::fabs(bottom.y - mid.y) > kEpsilon) scan(mid, bottom);
}

std::vector<CachedTexel> rasterize_triangle_texels(std::uint32_t triangle, const SurfaceView& surface,
                                                   std::int32_t width, std::int32_t height) {
  std::vector<CachedTexel> out;
  if (!surface.has_triangle(triangle)) return out;
  // A skirt piece pads its island within the island's repetition of the
  // texture; past the texture's edge it would wrap onto the other side,
  // onto texels of the surface there (the island itself where its UVs run
  // from u = 0 to u = 1), and a brush would paint those twice.
  std::optional<mathlib::IVec2> tile;
  if (surface.is_skirt(triangle)) {
    if (triangle >= surface.source_faces.size()) return out;
    tile = surface.face_uv_tile(surface.source_faces[triangle]);
    if (!tile) return out;
  }
  const std::array<Vec2, 3> uvs = surface.triangle_uvs(triangle);
  // A run cut to the tile's columns and rows (none left: count 0).
  auto within_tile = [&](TexelRun run) {
    if (!tile) return run;
    const std::int64_t x0 = std::int64_t{tile->x} * width, y0 = std::int64_t{tile->y} * height;
    if (run.row < y0 || run.row >= y0 + height) return TexelRun{};
    const std::int64_t first = std::max(run.first_column, x0);
    const std::int64_t end = std::min(run.first_column + run.count, x0 + width);
    if (end <= first) return TexelRun{};
    const auto skipped = static_cast<float>(first - run.first_column);
    run.w0 += run.step0 * skipped;
    run.w1 += run.step1 * skipped;
    run.first_column = first;
    run.count = end - first;
    return run;
  };
  // The count first, by rows (not texels): a stroke keeps every list until
  // it ends, and a list grown by doubling would leave up to half of its room
  // unused.
  std::int64_t count = 0;
  rasterize_rows(uvs, width, height, [&](const TexelRun& run) { count += within_tile(run).count; });
  out.reserve(static_cast<std::size_t>(count));
  bool wrapped = false;
  rasterize_rows(uvs, width, height, [&](const TexelRun& whole) {
    const TexelRun run = within_tile(whole);
    if (run.count == 0) return;
    const auto row = static_cast<std::uint16_t>(wrap(run.row, height));
    wrapped |= run.row < 0 || run.row >= height;
    float w0 = run.w0, w1 = run.w1;
    for (std::int64_t i = 0; i < run.count; ++i) {
      out.push_back({{w0, w1}, static_cast<std::uint16_t>(wrap(run.first_column + i, width)), row});
      w0 += run.step0;
      w1 += run.step1;
    }
  });
  // Rows come out ascending unless the triangle crosses the texture's top
  // or bottom edge; painting finds a band's texels by the row order.
  if (wrapped)
    std::stable_sort(out.begin(), out.end(), [](const CachedTexel& p, const CachedTexel& q) { return p.row < q.row; });
  return out;
}

TexelPositionBox texel_position_box(std::uint32_t triangle, const SurfaceView& surface,
                                    std::span<const CachedTexel> texels) {
  TexelPositionBox box;
  if (texels.empty()) return box;
  const std::size_t k = std::size_t{triangle} * 3;
  box.lo = box.hi = texel_position(surface, k, texels.front());
  for (const CachedTexel& texel : texels) {
    const Vec3 p = texel_position(surface, k, texel);
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))) return TexelPositionBox{};
    box.lo = {std::min(box.lo.x, p.x), std::min(box.lo.y, p.y), std::min(box.lo.z, p.z)};
    box.hi = {std::max(box.hi.x, p.x), std::max(box.hi.y, p.y), std::max(box.hi.z, p.z)};
  }
  box.bounded = true;
  return box;
}

bool is_beyond_dab(const TexelPositionBox& box, const BrushDab& dab) {
  if (!box.bounded) return false;
  const double r = dab.radius;
  const Vec3 c = dab.center;
  if (!(std::isfinite(r) && std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z))) return false;
  // The distance from the centre to the box, in double precision; the
  // kernel's float distance to any point of the box is at least this less a
  // few parts in 10^7 (its rounding), far inside the margin of 10^-5.
  auto gap = [](double v, double lo, double hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0); };
  const double dx = gap(c.x, box.lo.x, box.hi.x), dy = gap(c.y, box.lo.y, box.hi.y), dz = gap(c.z, box.lo.z, box.hi.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz) > r * (1.0 + 1e-5);
}

// ---------------------------------------------------------------------------
// Painting one texel

namespace {

// Whether the influence is 1 at every texel for the dab's settings (no
// limit on that could weigh a texel), as `Influence::weight_at` decides it.
bool is_plain_influence(const SurfaceInfluenceProvider& influence, const PaintContext& context) {
  return !(*influence.use_stencil && context.stencil_image) && !*influence.use_front_facing &&
         !*influence.use_initial_normal && !(*influence.use_triplanar && context.triplanar_image);
}

// What the texel paint of one dab settles once for all its texels.
struct DabPlan {
  // The influence weighs 1 everywhere (`is_plain_influence`).
  bool plain_influence = false;
  // The face weights are read (by the influence or a triplanar colour).
  bool needs_barycentric = true;
  // The tip is round, with the gradient effect and no brush-alpha image:
  // the kernel is `round_gradient_weight` of the distance.
  bool round_gradient = false;
  // Per target: its Rgba8 pixels when `paint_kernel_rgba8` applies, else
  // null (`paint_kernel`).
  std::vector<model::layer::CanvasData<std::uint32_t>*> rgba8;

  // The 8-bit loop (`paint_rgba8_texels`): a round gradient tip, a plain
  // influence, every target an 8-bit canvas in one page painted with its
  // active colour in the Mix or Interpolate mode (or erased), no alpha lock
  // and no dithering. Then each target's pixels, size and dab colour, and
  // the dab as the loop reads it.
  bool rgba8_loop = false;
  std::vector<Rgba8DabTarget> rgba8_targets;
  Rgba8Dab rgba8_dab;

  explicit DabPlan(const TexelPaint& job) {
    const PaintContext& context = job.paint.context;
    plain_influence = is_plain_influence(job.influence, context);
    const bool active_color = *job.paint.kernel.paint_color_source == PaintColorSource::ActiveColor;
    needs_barycentric = !plain_influence || *job.paint.kernel.paint_color_source == PaintColorSource::Triplanar;
    round_gradient = !context.brush_alpha && job.falloff.roundness.get() >= 0.99f &&
                     job.falloff.effect.get() == FalloffEffect::Gradient;
    for (model::layer::CanvasStorage* target : job.targets) {
      auto* pixels = active_color ? target->visit([](auto& data) -> model::layer::CanvasData<std::uint32_t>* {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(data)>, model::layer::CanvasData<std::uint32_t>>)
          return &data;
        return nullptr;
      })
                                  : nullptr;
      rgba8.push_back(pixels);
    }
    const mathlib::color::BlendMode mode = *job.paint.kernel.blend_mode;
    const bool erase = *job.paint.kernel.surface_operation == SurfaceOperation::Erase;
    rgba8_loop = round_gradient && plain_influence && !context.alpha_lock &&
                 (erase || mode == mathlib::color::BlendMode::Mix || mode == mathlib::color::BlendMode::Interpolate);
    for (std::size_t i = 0; rgba8_loop && i < rgba8.size(); ++i) {
      using Data = model::layer::CanvasData<std::uint32_t>;
      Data* data = rgba8[i];
      const std::uint64_t count = data ? data->width() * data->height() : 0;
      if (!data || context.dithers(i) || count > (std::uint64_t{1} << Data::kShift)) {
        rgba8_loop = false;
        break;
      }
      rgba8_targets.push_back({count ? &data->at(0) : nullptr, data->width(), data->height(),
                               i < job.paint.dab.colors.size() ? job.paint.dab.colors[i] : model::layer::Color{}});
    }
    const BrushDab& dab = job.paint.dab;
    rgba8_dab = {dab.center, dab.radius, dab.flow, job.falloff.hardness.get(), job.falloff.shape.get(), erase,
                 rgba8_targets};
  }

  // A plan that takes no shortcut: the kernel and the influence weighed in
  // full and every target painted by `paint_kernel`. What `paint_texel`
  // paints with; the shortcuts must paint the same bits.
  static DabPlan without_shortcuts(const TexelPaint& job) {
    DabPlan plan;
    plan.rgba8.assign(job.targets.size(), nullptr);
    return plan;
  }

 private:
  DabPlan() = default;
};

// The weight of one texel, whose position lies at distance `d` from the
// dab's centre, with what `plan` settled: kernel x influence, its sample in
// `sample`. `d` is read only by the round gradient tip's shortcut. Kept
// inline, with `paint_weighted`: in the loop over a band's texels a call per
// texel would cost more than some texels' paint.
[[gnu::always_inline]] inline float texel_weight(const TexelPaint& job, const DabPlan& plan, std::uint32_t triangle,
                                                 const CachedTexel& texel, const Vec3& position, float d,
                                                 TexelSample& sample) {
  const SurfaceView& s = job.paint.surface;
  const std::size_t k = std::size_t{triangle} * 3;
  sample.position = position;
  sample.face = s.source_faces[triangle];
  sample.column = texel.column;
  sample.row = texel.row;
  // Both factors are pure; the kernel goes first because most texels of a
  // triangle list lie outside the dab and it rules them out cheaply, from
  // the position alone.
  const BrushDab& dab = job.paint.dab;
  const float kernel = plan.round_gradient
                           ? round_gradient_weight(job.falloff, d, dab.radius)
                           : BrushKernel::weight_at(job.falloff, job.paint.context.brush_alpha.get(), dab, sample);
  if (!(kernel > 0.0f)) return 0.0f;
  if (plan.needs_barycentric) {
    const float w0 = texel.barycentric.x, w1 = texel.barycentric.y, w2 = 1.0f - w0 - w1;
    sample.barycentric = w0 * s.source_barycentrics[k] + w1 * s.source_barycentrics[k + 1] +
                         w2 * s.source_barycentrics[k + 2];
  }
  // A plain influence is 1, and kernel x 1 is the kernel itself.
  return plan.plain_influence ? kernel
                              : kernel * Influence::weight_at(job.influence, job.paint.context, s, dab.view_index, sample);
}

// Paints one texel at `weight` (more than 0) into every target.
[[gnu::always_inline]] inline void paint_weighted(const TexelPaint& job, const DabPlan& plan, const CachedTexel& texel,
                                                  const TexelSample& sample, float weight) {
  for (std::size_t i = 0; i < job.targets.size(); ++i) {
    if (plan.rgba8[i])
      paint_kernel_rgba8(*job.targets[i], *plan.rgba8[i], texel.column, texel.row, weight, i, job.paint);
    else
      paint_kernel(*job.targets[i], texel.column, texel.row, sample, weight, i, job.paint);
  }
}

// The paint of one texel with what `plan` settled: the one body of
// `paint_texel` (no shortcut) and of the dab's loops (the shortcuts the dab
// allows).
[[gnu::always_inline]] inline void paint_texel_at(const TexelPaint& job, const DabPlan& plan, std::uint32_t triangle,
                                                  const CachedTexel& texel, const Vec3& position, float d) {
  TexelSample sample;
  const float weight = texel_weight(job, plan, triangle, texel, position, d, sample);
  if (weight > 0.0f) paint_weighted(job, plan, texel, sample, weight);
}

// Paints `texels` of painted triangle `triangle` in order, as `paint_texel`
// on each; with `taken`, only on those not taken yet, taking those it
// paints. A texel whose position lies at or beyond the dab's radius weighs
// 0 in the kernel's first test, so it is passed over before anything else.
void paint_texel_run(const TexelPaint& job, const DabPlan& plan, std::uint32_t triangle,
                     std::span<const CachedTexel> texels, TexelBits* taken) {
  const SurfaceView& s = job.paint.surface;
  const std::size_t k = std::size_t{triangle} * 3;
  const BrushDab& dab = job.paint.dab;
  for (const CachedTexel& texel : texels) {
    const Vec3 p = texel_position(s, k, texel);
    const float d = mathlib::length(dab.center - p);
    if (!(d < dab.radius) || (taken && taken->test(texel))) continue;
    TexelSample sample;
    const float weight = texel_weight(job, plan, triangle, texel, p, d, sample);
    if (!(weight > 0.0f)) continue;
    paint_weighted(job, plan, texel, sample, weight);
    if (taken) (void)taken->take(texel);
  }
}

// `paint_texel_run` for the symmetry copies of one dab that list the
// triangle (the bits of `listing`): a texel not yet `taken` is weighed by
// each, painted by the strongest (`strongest_copy`) and taken.
void paint_copies_run(std::span<const DabCopyPaint> copies, std::span<const DabPlan> plans, std::uint32_t listing,
                      std::uint32_t triangle, std::span<const CachedTexel> texels, TexelBits& taken) {
  const SurfaceView& s = copies[0].paint.paint.surface;
  const std::size_t k = std::size_t{triangle} * 3;
  TexelSample samples[32];
  for (const CachedTexel& texel : texels) {
    if (taken.test(texel)) continue;
    const Vec3 p = texel_position(s, k, texel);
    float weight = 0.0f;
    const std::optional<std::size_t> c = strongest_copy(
        listing,
        [&](std::size_t c) {
          const TexelPaint& job = copies[c].paint;
          const float d = mathlib::length(job.paint.dab.center - p);
          if (!(d < job.paint.dab.radius)) return 0.0f;
          return texel_weight(job, plans[c], triangle, texel, p, d, samples[c]);
        },
        weight);
    if (!c) continue;
    paint_weighted(copies[*c].paint, plans[*c], texel, samples[*c], weight);
    (void)taken.take(texel);
  }
}

}  // namespace

void paint_texel(const TexelPaint& job, std::uint32_t triangle, const CachedTexel& texel) {
  const Vec3 p = texel_position(job.paint.surface, std::size_t{triangle} * 3, texel);
  paint_texel_at(job, DabPlan::without_shortcuts(job), triangle, texel, p, mathlib::length(job.paint.dab.center - p));
}

// ---------------------------------------------------------------------------
// Painting a dab's triangles by row bands

namespace {

// Every copy's triangles, copy after copy, each with its copy's bit; lists
// that are all one span (one copy, or copies that share their list) are
// taken once as they stand, entries and all, every copy naming each.
std::vector<ListedTriangle> list_each_copy(std::span<const std::span<const std::uint32_t>> lists,
                                           bool& one_list) {
  std::vector<ListedTriangle> order;
  if (lists.empty()) return order;
  one_list = std::all_of(lists.begin(), lists.end(), [&](std::span<const std::uint32_t> l) {
    return l.data() == lists[0].data() && l.size() == lists[0].size();
  });
  if (one_list) {
    const std::uint32_t all = first_copies(lists.size());
    order.reserve(lists[0].size());
    for (const std::uint32_t t : lists[0]) order.push_back({t, all});
    return order;
  }
  std::size_t count = 0;
  for (const std::span<const std::uint32_t> l : lists) count += l.size();
  order.reserve(count);
  for (std::size_t c = 0; c < lists.size(); ++c)
    for (const std::uint32_t t : lists[c]) order.push_back({t, std::uint32_t{1} << c});
  return order;
}

// Gathers the entries of each triangle into its first: that entry takes
// every copy the triangle's entries name, the later ones none.
void merge_listings(std::span<ListedTriangle> entries) {
  std::vector<std::uint64_t> keys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys[i] = std::uint64_t{entries[i].triangle} << 32 | i;
  std::sort(keys.begin(), keys.end());
  for (std::size_t g = 0; g < keys.size();) {
    ListedTriangle& first = entries[static_cast<std::uint32_t>(keys[g])];
    std::size_t e = g + 1;
    for (; e < keys.size() && keys[e] >> 32 == keys[g] >> 32; ++e) {
      ListedTriangle& later = entries[static_cast<std::uint32_t>(keys[e])];
      first.copies |= later.copies;
      later.copies = 0;
    }
    g = e;
  }
}

}  // namespace

std::vector<ListedTriangle> list_copies_triangles(std::span<const std::span<const std::uint32_t>> lists) {
  if (lists.empty() || lists.size() > 32) return {};
  bool one_list = false;
  std::vector<ListedTriangle> order = list_each_copy(lists, one_list);
  if (one_list) return order;
  merge_listings(order);
  std::erase_if(order, [](const ListedTriangle& l) { return l.copies == 0; });
  return order;
}

void paint_triangles(const TexelPaint& job, const RasterCache& cache, std::span<const std::uint32_t> triangles,
                     DabLanes lanes) {
  const DabCopyPaint copy{job, triangles};
  paint_triangles(std::span(&copy, 1), cache, lanes);
}

void paint_triangles(std::span<const DabCopyPaint> copies, const RasterCache& cache, DabLanes lanes) {
  if (copies.empty() || copies.size() > 32) return;
  const SurfaceView& surface = copies[0].paint.paint.surface;
  const mathlib::IVec2 size = cache.resolution();
  std::shared_lock lock(cache.lock());

  // Every copy's triangles with its copy, copy after copy: copies whose
  // texels lie apart are painted so. Copies that may meet at a texel are
  // merged below into every triangle once, with the copies that list it.
  std::vector<std::span<const std::uint32_t>> triangle_lists;
  for (const DabCopyPaint& c : copies) triangle_lists.push_back(c.triangles);
  bool one_list = false;
  std::vector<ListedTriangle> order = list_each_copy(triangle_lists, one_list);

  // Each triangle's texel list and its rectangle: the cached ones, or made
  // now (in parallel; each list is written by its own job). A copy whose
  // dab all of a triangle's texels lie beyond leaves it.
  std::vector<std::span<const CachedTexel>> lists(order.size());
  std::vector<TexelRect> rects(order.size());
  auto keep_near = [&](std::size_t i, const TexelPositionBox& box) {
    for (std::uint32_t m = order[i].copies; m != 0; m &= m - 1)
      if (is_beyond_dab(box, copies[static_cast<std::size_t>(std::countr_zero(m))].paint.paint.dab))
        order[i].copies &= ~(std::uint32_t{1} << std::countr_zero(m));
  };
  std::vector<std::size_t> to_make;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!surface.has_triangle(order[i].triangle)) continue;
    std::span<const CachedTexel> cached = cache.entry(order[i].triangle);
    if (cached.empty()) {
      to_make.push_back(i);
    } else {
      lists[i] = cached;
      rects[i] = cache.rect(order[i].triangle);
      keep_near(i, cache.box(order[i].triangle));
    }
  }
  std::vector<std::vector<CachedTexel>> made(to_make.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, to_make.size()), [&](const auto& r) {
    for (std::size_t j = r.begin(); j < r.end(); ++j) {
      const std::size_t i = to_make[j];
      made[j] = rasterize_triangle_texels(order[i].triangle, surface, size.x, size.y);
      lists[i] = made[j];
      rects[i] = texel_rect(made[j]);
      if (!made[j].empty()) keep_near(i, texel_position_box(order[i].triangle, surface, made[j]));
    }
  });

  // Copies may meet at a texel only where the rectangles of the lists they
  // keep overlap.
  if (!one_list) {
    std::vector<TexelRect> kept(copies.size());
    for (std::size_t i = 0; i < order.size(); ++i)
      for (std::uint32_t m = order[i].copies; m != 0; m &= m - 1)
        kept[static_cast<std::size_t>(std::countr_zero(m))].add(rects[i]);
    bool apart = true;
    for (std::size_t a = 0; a < kept.size() && apart; ++a)
      for (std::size_t b = a + 1; b < kept.size() && apart; ++b) apart = !kept[a].overlaps(kept[b]);
    // A triangle's entries are one entry, at its first listing, with every
    // copy that keeps it; the lists of one triangle are alike.
    if (!apart) merge_listings(order);
  }
  // A triangle no copy keeps paints nothing. A texel takes its share of the
  // dab once: lists that may name a texel another list names, or that
  // several copies weigh, hand their texels out through `taken`. Which
  // lists meet is known from the cache; lists made now might meet any.
  const bool made_now = std::any_of(made.begin(), made.end(), [](const auto& m) { return !m.empty(); });
  std::vector<std::uint8_t> sharing(order.size(), 0);
  TexelRect reach;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (order[i].copies == 0) {
      lists[i] = {};
    } else if (made_now || (order[i].copies & (order[i].copies - 1)) != 0 || cache.may_share(rects[i])) {
      sharing[i] = 1;
      reach.add(rects[i]);
    }
  }
  TexelBits taken(reach);

  std::vector<DabPlan> plans;
  plans.reserve(copies.size());
  for (const DabCopyPaint& copy : copies) plans.emplace_back(copy.paint);
  // Where several copies list a triangle, the 8-bit loop weighs the copies
  // itself when they paint alike (the same flow and colours: they differ
  // only where wet paint picked up different colours).
  const bool alike = std::all_of(plans.begin(), plans.end(), [&](const DabPlan& plan) {
    const Rgba8Dab& a = plan.rgba8_dab;
    const Rgba8Dab& b = plans[0].rgba8_dab;
    return plan.rgba8_loop && a.radius == b.radius && a.flow == b.flow && a.hardness == b.hardness &&
           a.shape == b.shape && a.erase == b.erase && a.targets.size() == b.targets.size() &&
           std::equal(a.targets.begin(), a.targets.end(), b.targets.begin(),
                      [](const Rgba8DabTarget& x, const Rgba8DabTarget& y) { return x.color == y.color; });
  });
  visit_texel_band_runs(lists, [&](std::size_t i, std::span<const CachedTexel> texels) {
    const std::uint32_t listing = order[i].copies;
    const std::size_t k = std::size_t{order[i].triangle} * 3;
    const std::array<Vec3, 3> corners{surface.positions[k], surface.positions[k + 1], surface.positions[k + 2]};
    const auto first = static_cast<std::size_t>(std::countr_zero(listing));
    TexelBits* handed = sharing[i] ? &taken : nullptr;
    const bool one_copy = (listing & (listing - 1)) == 0;
    if (plans[first].rgba8_loop && (one_copy || alike)) {
      Rgba8Dab dab = plans[first].rgba8_dab;
      dab.taken = handed;
      Vec3 others[32];
      std::size_t n = 0;
      for (std::uint32_t m = listing & (listing - 1); m != 0; m &= m - 1)
        others[n++] = plans[static_cast<std::size_t>(std::countr_zero(m))].rgba8_dab.centre;
      dab.other_centres = std::span<const Vec3>(others, n);
      paint_rgba8_texels(dab, corners, texels, lanes);
    } else if (one_copy) {
      paint_texel_run(copies[first].paint, plans[first], order[i].triangle, texels, handed);
    } else {
      paint_copies_run(copies, plans, listing, order[i].triangle, texels, taken);
    }
  });
}

}  // namespace core::state::tool
