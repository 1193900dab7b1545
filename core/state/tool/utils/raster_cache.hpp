#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/state/tool/brush_dab.hpp"
#include "core/state/tool/brush_kernel.hpp"
#include "core/state/tool/modules/influence.hpp"
#include "core/state/tool/modules/paint_kernel.hpp"
#include "core/state/tool/texel_paint.hpp"
#include "mathlib/vec.hpp"

namespace core::model {
struct MeshSurface;
struct TextureSet;
}  // namespace core::model

// The raster path: one paint job (a dab and the triangles it may touch)
// painted into the target layer canvases in texture space, and the stroke's
// raster cache, which keeps each triangle's texel list for the whole stroke
// so that a triangle many dabs touch is rasterised once.
namespace core::state::tool {

/// Whether strokes keep their triangles' texel lists: the process-wide copy
/// of the performance setting `optimization_target`, true for
/// "MemoryUsage", which turns caching off for strokes started while it is
/// chosen. The core state's settings pass sets it. Any thread.
void set_memory_usage_optimization(bool on);
bool is_memory_usage_optimization();

/// One stroke's texel lists, one per painted triangle of the surface (empty
/// = not rasterised yet). Shared by the stroke and its worker; freed with
/// the last holder. Starts empty and only grows during the stroke.
class RasterCache {
 public:
  /// A cache whose lists took at least this many bytes hands the memory it
  /// frees back to the system when it goes.
  static constexpr std::size_t kReturnedBytes = std::size_t{64} << 20;

  /// An empty cache for texel lists of a `resolution` canvas (the texture
  /// resolution at stroke start), used or not as `enabled` says.
  RasterCache(mathlib::IVec2 resolution, bool enabled) : resolution_(resolution), enabled_(enabled) {}
  /// Frees the lists and, when they took `kReturnedBytes` or more, returns
  /// the freed pages to the system at once (a brush larger than the model
  /// caches a list for every texel of the texture). Runs on the thread of
  /// the last holder: the main thread at a stroke's end.
  ~RasterCache();
  RasterCache(const RasterCache&) = delete;
  RasterCache& operator=(const RasterCache&) = delete;
  /// A new stroke's cache: enabled unless memory-usage optimisation is on.
  static std::shared_ptr<RasterCache> for_new_stroke(mathlib::IVec2 resolution);

  mathlib::IVec2 resolution() const { return resolution_; }
  bool enabled() const { return enabled_; }

  /// Grows the list to the surface's painted triangle count (never
  /// shrinks) and rasterises, on the job pool, each of `triangles` whose
  /// entry is still empty (each once), under the write lock. Does nothing
  /// when disabled. Returns how many triangles were rasterised.
  std::size_t fill(const SurfaceView& surface, std::span<const std::uint32_t> triangles);

  /// The texel list of `triangle` (empty when not rasterised); the caller
  /// holds `lock()` for reading.
  std::span<const CachedTexel> entry(std::uint32_t triangle) const;
  /// The box of the positions of that list (`texel_position_box`; unbounded
  /// when not rasterised); under `lock()` for reading.
  TexelPositionBox box(std::uint32_t triangle) const;
  /// The rectangle of that list (`texel_rect`; empty when not rasterised);
  /// under `lock()` for reading.
  TexelRect rect(std::uint32_t triangle) const;
  /// Whether a texel of `rect` may lie in two of the lists made (or twice
  /// in one): false only where no texel is named twice among all the lists
  /// `fill` has made, by tiles of `kShareTile` x `kShareTile` texels (a
  /// texel named twice marks its tile). Where lists of stacked or mirrored
  /// islands, or UVs that wrap onto each other, meet; under `lock()` for
  /// reading.
  bool may_share(const TexelRect& rect) const;
  static constexpr int kShareTile = 64;
  /// Number of entries; under `lock()`.
  std::size_t entry_count() const { return entries_.size(); }
  /// Bytes the texel lists take (their allocated room); under `lock()`.
  std::size_t list_bytes() const { return list_bytes_; }
  /// Guards the entries: written under the exclusive lock by `fill`, read
  /// under the shared lock by the texel paint.
  std::shared_mutex& lock() const { return lock_; }

 private:
  mutable std::shared_mutex lock_;
  std::vector<std::vector<CachedTexel>> entries_;
  // Per entry, the box of its positions and its rectangle, side by side:
  // a dab reads both of each list it paints.
  struct Bounds {
    TexelPositionBox box;
    TexelRect rect;
  };
  std::vector<Bounds> bounds_;
  // Marks the texels of the lists of `triangles` as named, and the tiles
  // of texels named again as shared.
  void mark_named(std::span<const std::uint32_t> triangles);
  // The texels some list names, a bit each, by canvas row (a row's words
  // made when a list first reaches it); the tiles where a texel is named
  // twice, a bit each, by tile row, `tile_words_` words each.
  std::vector<std::vector<std::uint64_t>> named_;
  std::vector<std::uint64_t> shared_;
  std::size_t tile_words_ = 0;
  std::size_t list_bytes_ = 0;
  mathlib::IVec2 resolution_;
  bool enabled_;
};

/// One unit of painting: the triangles a dab may touch (painted triangles,
/// in hierarchy order after filtering) and the dab.
struct PaintJob {
  std::vector<std::uint32_t> triangles;
  DabSample sample;
};

/// The paint settings of a stroke the raster path reads. Borrowed.
struct StrokePaint {
  const BrushFalloff& falloff;
  const SurfaceInfluenceProvider& influence;
  const SurfacePaintKernel& kernel;
};

/// Marks the display tiles that the UV footprints of `triangles` (painted
/// triangles of `surface`) touch, for texture sets shown through display
/// textures (`GpuForward`); does nothing for other sets or an empty
/// display. One hold of the marks' lock per triangle. Any thread.
void mark_display_tiles_dirty(model::TextureSet& texture_set, const SurfaceView& surface,
                              std::span<const std::uint32_t> triangles);

/// Paints `job` into `targets` (the target layers' canvases, in target
/// order): with no target nothing happens; otherwise the cache is filled
/// for the job's triangles, the display tiles are marked, and the dab (when
/// its radius makes one) is painted by `paint_triangles` under the texture
/// set's canvas lock (held exclusively for the dab). Consumes the job
/// and its references to the context and the cache. Runs on one thread at a
/// time per stroke (the worker, or the main thread for `GpuForward` sets);
/// fans out on the job pool.
void run_raster_path(PaintJob job, const model::MeshSurface& surface, model::TextureSet& texture_set,
                     const StrokePaint& settings, std::shared_ptr<const PaintContext> context,
                     std::shared_ptr<RasterCache> cache, std::span<model::layer::CanvasStorage* const> targets);

/// `run_raster_path` for the symmetry copies of one dab (`copies`, copy 0
/// first): the cache is filled and the display tiles marked for every
/// copy's triangles, and the copies whose radius makes a dab are painted
/// together by `paint_triangles`, a texel taking one share of the dab.
void run_raster_path(std::vector<PaintJob> copies, const model::MeshSurface& surface, model::TextureSet& texture_set,
                     const StrokePaint& settings, std::shared_ptr<const PaintContext> context,
                     std::shared_ptr<RasterCache> cache, std::span<model::layer::CanvasStorage* const> targets);

}  // namespace core::state::tool
