/*
 * Keeps the texel lists of a stroke's triangles and paints dabs through them. For each dab,
 * run_raster_path first fills the cache for its triangles and marks display tiles, then builds the
 * dabs and paints them together under the canvas lock. Filling also records which texels are named
 * twice, so that may_share can tell where two lists could meet. Lists are only added while the
 * cache lives, and its destructor frees them and may hand the memory back to the system.
 */
#include "core/state/tool/utils/raster_cache.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <mutex>

#include "core/model/mesh_surface.hpp"
#include "core/model/texture_set.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tile_jobs.hpp"

namespace core::state::tool {
namespace {

std::atomic<bool> memory_usage_optimization{false};

// Returns memory that the process has freed but its allocator keeps to the
// system. glibc gives a freed block back at once only when it lies at the
// top of its heap; the texel lists are made on the job pool's threads, in
// their heaps, between allocations that outlive the stroke, so without this
// the process would keep their pages until those threads needed as much
// again.
void return_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

// Relaxed order is enough because the flag guards no other data. A cache reads it once, in
// for_new_stroke, so a change leaves running strokes as they are.
void set_memory_usage_optimization(bool on) { memory_usage_optimization.store(on, std::memory_order_relaxed); }
bool is_memory_usage_optimization() { return memory_usage_optimization.load(std::memory_order_relaxed); }

RasterCache::~RasterCache() {
  const bool large = list_bytes_ >= kReturnedBytes;
  // The lists go first: the memory returned is theirs.
  std::vector<std::vector<CachedTexel>>().swap(entries_);
  if (large) return_freed_memory();
}

std::shared_ptr<RasterCache> RasterCache::for_new_stroke(mathlib::IVec2 resolution) {
  return std::make_shared<RasterCache>(resolution, !is_memory_usage_optimization());
}

std::span<const CachedTexel> RasterCache::entry(std::uint32_t triangle) const {
  return triangle < entries_.size() ? std::span<const CachedTexel>(entries_[triangle]) : std::span<const CachedTexel>();
}

TexelPositionBox RasterCache::box(std::uint32_t triangle) const {
  return triangle < bounds_.size() ? bounds_[triangle].box : TexelPositionBox{};
}

TexelRect RasterCache::rect(std::uint32_t triangle) const {
  return triangle < bounds_.size() ? bounds_[triangle].rect : TexelRect{};
}

std::size_t RasterCache::fill(const SurfaceView& surface, std::span<const std::uint32_t> triangles) {
  if (!enabled_) return 0;
  // Held to the end of the call, because resizing moves the entries and their bounds, and
  // mark_named writes its bit sets under the same lock.
  std::unique_lock lock(lock_);
  if (entries_.size() < surface.triangle_count()) {
    entries_.resize(surface.triangle_count());
    bounds_.resize(surface.triangle_count());
  }
  // Each empty entry once, even when the job names a triangle twice: two
  // jobs must never fill one entry.
  std::vector<std::uint32_t> missing;
  std::vector<bool> taken;
  for (std::uint32_t t : triangles) {
    // An empty list means not rasterised, so a triangle that covers no texel is tried again by
    // later calls. A non-empty list is never remade, which is why mark_named sees it only once.
    if (t >= entries_.size() || !entries_[t].empty()) continue;
    if (taken.size() <= t) taken.resize(entries_.size());
    if (taken[t]) continue;
    taken[t] = true;
    missing.push_back(t);
  }
  // Each job writes only the entries of its own triangles, and neither vector is resized
  // meanwhile, so the jobs need no lock among themselves.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, missing.size(), 1), [&](const auto& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) {
      const std::uint32_t t = missing[i];
      entries_[t] = rasterize_triangle_texels(t, surface, resolution_.x, resolution_.y);
      bounds_[t] = {texel_position_box(t, surface, entries_[t]), texel_rect(entries_[t])};
    }
  });
  // Summed after the parallel loop, so the total needs no atomic. Capacity counts the room
  // allocated, not just the texels used.
  for (const std::uint32_t t : missing) list_bytes_ += entries_[t].capacity() * sizeof(CachedTexel);
  mark_named(missing);
  return missing.size();
}

void RasterCache::mark_named(std::span<const std::uint32_t> triangles) {
  if (resolution_.x <= 0 || resolution_.y <= 0 || triangles.empty()) return;
  const auto width = static_cast<std::size_t>(resolution_.x), height = static_cast<std::size_t>(resolution_.y);
  const std::size_t row_words = (width + 63) / 64;
  if (named_.empty()) {
    named_.resize(height);
    // One bit per tile, rounded up to whole words: a width of 4096 has 64 tiles and takes 1 word,
    // a width of 5000 has 79 and takes 2.
    tile_words_ = (width + kShareTile * 64 - 1) / (kShareTile * 64);
    shared_.assign((height + kShareTile - 1) / kShareTile * tile_words_, 0);
  }
  std::vector<std::span<const CachedTexel>> lists;
  lists.reserve(triangles.size());
  for (const std::uint32_t t : triangles) lists.push_back(entries_[t]);
  // A band's job owns its rows of `named_`; tiles span several bands, and
  // their bits are set atomically.
  visit_texel_band_runs(lists, [&](std::size_t, std::span<const CachedTexel> texels) {
    for (const CachedTexel& texel : texels) {
      std::vector<std::uint64_t>& row = named_[texel.row];
      if (row.empty()) row.assign(row_words, 0);
      std::uint64_t& word = row[texel.column / 64u];
      const std::uint64_t bit = std::uint64_t{1} << (texel.column % 64u);
      // The bit is already set when an earlier list, or this one, named the texel. For column 130,
      // row 70 that marks tile 2 of tile row 1.
      if (word & bit) {
        const std::size_t tile = texel.column / kShareTile;
        std::atomic_ref(shared_[texel.row / kShareTile * tile_words_ + tile / 64])
            .fetch_or(std::uint64_t{1} << (tile % 64), std::memory_order_relaxed);
      }
      word |= bit;
    }
  });
}

bool RasterCache::may_share(const TexelRect& rect) const {
  if (rect.empty() || shared_.empty()) return false;
  // Clamped to the canvas so that the tile index stays inside shared_. The subtraction cannot
  // wrap, since shared_ is filled only for a positive resolution.
  const std::size_t last_row = std::min<std::size_t>(rect.last_row, static_cast<std::size_t>(resolution_.y) - 1);
  const std::size_t last_column =
      std::min<std::size_t>(rect.last_column, static_cast<std::size_t>(resolution_.x) - 1);
  // Whole tiles are tested, so the answer may be true for a rectangle that only lies near a shared
  // texel. Columns 60 to 70 test tiles 0 and 1.
  for (std::size_t row = rect.first_row / kShareTile; row <= last_row / kShareTile; ++row)
    for (std::size_t tile = rect.first_column / kShareTile; tile <= last_column / kShareTile; ++tile)
      if (shared_[row * tile_words_ + tile / 64] >> (tile % 64) & 1u) return true;
  return false;
}

void mark_display_tiles_dirty(model::TextureSet& texture_set, const SurfaceView& surface,
                              std::span<const std::uint32_t> triangles) {
  if (texture_set.display_mode != model::TextureSetDisplayMode::GpuForward) return;
  const mathlib::IVec2 size = texture_set.display_tiles.size();
  if (size.x == 0 && size.y == 0) return;
  for (std::uint32_t t : triangles)
    if (surface.has_triangle(t)) texture_set.display_tiles.mark_uv_triangle(surface.triangle_uvs(t));
}

void run_raster_path(PaintJob job, const model::MeshSurface& surface, model::TextureSet& texture_set,
                     const StrokePaint& settings, std::shared_ptr<const PaintContext> context,
                     std::shared_ptr<RasterCache> cache, std::span<model::layer::CanvasStorage* const> targets) {
  std::vector<PaintJob> copies;
  copies.push_back(std::move(job));
  run_raster_path(std::move(copies), surface, texture_set, settings, std::move(context), std::move(cache), targets);
}

void run_raster_path(std::vector<PaintJob> copies, const model::MeshSurface& surface, model::TextureSet& texture_set,
                     const StrokePaint& settings, std::shared_ptr<const PaintContext> context,
                     std::shared_ptr<RasterCache> cache, std::span<model::layer::CanvasStorage* const> targets) {
  if (targets.empty() || !context || !cache) return;
  const SurfaceView view = SurfaceView::of(surface);
  // Stay in place: the paints borrow the dabs.
  std::vector<BrushDab> dabs;
  std::vector<const PaintJob*> painted;
  // Reserved for every copy so that push_back never moves a dab. The pointers in painted likewise
  // rely on copies not changing until the paint is done.
  dabs.reserve(copies.size());
  for (const PaintJob& job : copies) {
    // Done before the canvas lock is taken, so the display blit is not held up by rasterising.
    // Copies that make no dab are filled and marked as well.
    cache->fill(view, job.triangles);
    mark_display_tiles_dirty(texture_set, view, job.triangles);
    if (std::optional<BrushDab> dab = BrushDab::from_sample(job.sample, surface)) {
      dabs.push_back(std::move(*dab));
      painted.push_back(&job);
    }
  }
  if (dabs.empty()) return;
  std::vector<DabCopyPaint> paints;
  // dabs and painted grow together, so index i names the same copy in both. If copy 1 of three
  // makes no dab, index 1 is copy 2.
  for (std::size_t i = 0; i < dabs.size(); ++i)
    paints.push_back({{{settings.kernel, *context, dabs[i], view}, settings.falloff, settings.influence, targets},
                      painted[i]->triangles});
  // The display blit reads the layers meanwhile, under the same lock.
  std::unique_lock canvases(texture_set.canvas_lock);
  paint_triangles(paints, *cache, DabLanes::Widest);
}

}  // namespace core::state::tool
