#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/model/display_tile_marks.hpp"
#include "core/model/layer/layer.hpp"
#include "core/model/runtime_cell.hpp"
#include "mathlib/vec.hpp"

namespace core::model {

/// How the display samples a texture set. Stable numbers.
enum class TextureSetInterpolationMode : std::uint8_t { Nearest = 0, Linear = 1 };
/// Where a texture set's layers are composited for display. Stable numbers.
enum class TextureSetDisplayMode : std::uint8_t { CpuDeferred = 0, GpuForward = 1 };
/// Which aspect the UV view gives the texture set. Stable numbers.
enum class TextureSetUvAspectRatio : std::uint8_t { ReferenceResolution = 0, Square = 1 };

/// The display textures, views and bind groups core/render builds for a
/// texture set (defined there).
struct TextureSetDisplay;
/// The 128 x 128 material textures core/render builds for a texture set
/// (defined there).
struct TextureSetMaterial;

/// The lock over the pixels of a texture set's layer canvases, for the
/// times they are shared between threads: the brush worker paints a dab
/// under it held exclusively, and the display blit composes a rectangle
/// from the layers under it held shared. Code that writes canvases on the
/// main thread need not take it (the display blit runs there too). Usable
/// with std::unique_lock and std::shared_lock on a const set. A copy starts
/// unlocked with a lock of its own; locks never take part in comparing
/// records.
class CanvasLock {
 public:
  CanvasLock() = default;
  CanvasLock(const CanvasLock&) noexcept {}
  CanvasLock& operator=(const CanvasLock&) noexcept { return *this; }

  void lock() const { mutex_.lock(); }
  bool try_lock() const { return mutex_.try_lock(); }
  void unlock() const { mutex_.unlock(); }
  void lock_shared() const { mutex_.lock_shared(); }
  bool try_lock_shared() const { return mutex_.try_lock_shared(); }
  void unlock_shared() const { mutex_.unlock_shared(); }

  friend bool operator==(const CanvasLock&, const CanvasLock&) { return true; }

 private:
  mutable std::shared_mutex mutex_;
};

/// A named stack of layers painted over the UV layout of the surfaces that
/// use it. Stored fields first, in stored order; `transparent` is written
/// only when set. Main thread, except that the brush worker paints the
/// active layer's canvases (under `canvas_lock`) and marks display tiles.
struct TextureSet {
  std::string name;
  /// Index into `layers` of the layer being painted.
  std::optional<std::size_t> active_layer_idx;
  /// Bottom first.
  std::vector<layer::CanvasLayer> layers;
  /// Width (x) and height (y).
  mathlib::UVec2 reference_resolution;
  /// UV padding in texels.
  std::uint32_t padding = 0;
  bool transparent = false;
  TextureSetInterpolationMode interpolation_mode = TextureSetInterpolationMode::Nearest;
  TextureSetDisplayMode display_mode = TextureSetDisplayMode::CpuDeferred;
  TextureSetUvAspectRatio uv_aspect_ratio = TextureSetUvAspectRatio::ReferenceResolution;

  // Run-time state, never stored.
  /// Which display tiles need compositing and upload.
  DisplayTileMarks display_tiles;
  /// Display resources; emptying the slot forces a rebuild next frame.
  RuntimeCell<TextureSetDisplay> display;
  /// Material textures; emptying the slot releases them.
  RuntimeCell<TextureSetMaterial> material;
  /// Taken while a thread other than the main one may write the layers'
  /// pixels (see `CanvasLock`).
  CanvasLock canvas_lock;

  /// The active layer, or null when `active_layer_idx` names none.
  const layer::CanvasLayer* active_layer() const;
  /// Height over width of the set's UV plane: 1 for `Square` (and for a
  /// reference width of 0), otherwise reference height / reference width.
  float uv_aspect() const;

  friend bool operator==(const TextureSet&, const TextureSet&) = default;
};

/// Marks every display tile of `set`, so the next frame recomposites and
/// uploads the whole display texture. Any thread.
void mark_all_display_tiles_dirty(TextureSet& set);

/// The longer side of a texture set's display, in pixels, at most.
inline constexpr std::int32_t kMaxDisplaySide = 2048;

/// The size of `set`'s display texture: the largest width and the largest
/// height over its layers (negative sides count as 0), or the reference
/// resolution when it has no layers or they give 0 x 0; 0 x 0 when either
/// side is 0; otherwise the longer side capped at `kMaxDisplaySide` and the
/// other scaled in proportion (truncated, at least 1). Pure.
mathlib::IVec2 display_size(const TextureSet& set);

/// Brings `set`'s display tile marks to `display_size(set)`: when the size
/// (and so the tile count) is the one they have, nothing changes and the
/// marks stay as they are (tiles an upload cleared stay clear); otherwise
/// they are replaced by marks of the new size, every tile marked. Main
/// thread.
void refresh_display_tiles(TextureSet& set);

}  // namespace core::model
