#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/model/layer/layer_stack.hpp"
#include "mathlib/vec.hpp"

// Filling one tile of a texture set's display textures by sampling its layer
// stack at every pixel centre: the heavy part of the frame's upload of marked
// display tiles (core/render builds the view and the slots, fills the buffers
// with opaque black, runs the job and uploads the buffers).
namespace core::model::layer {

/// The domains that feed a texture set's display textures.
struct DisplaySlots {
  /// The colour texture ("texture_set::display::color_texture").
  std::optional<std::size_t> color;
  /// The blue and the green byte of the second texture
  /// ("texture_set::display::mask_roughness_metalness_texture").
  std::optional<std::size_t> slot1;
  std::optional<std::size_t> slot2;
};

/// One tile's work.
struct DisplayTileJob {
  /// The tile's first display pixel.
  mathlib::IVec2 origin;
  /// Pixels per tile row (the buffers' row length).
  std::int32_t tile_width = 0;
  /// The tile rows to do, [row_begin, row_end).
  std::int32_t row_begin = 0;
  std::int32_t row_end = 0;
  /// The display texture's size in pixels.
  mathlib::IVec2 display_size;
  /// Borrowed; must stay valid, and its layers unchanged, until the job ends.
  const LayerStackView* view = nullptr;
  DisplaySlots slots;
  /// Colour pixels packed red lowest (row r, column c at r x tile_width + c).
  std::span<std::uint32_t> color_tile;
  /// The second texture's pixels as the bytes 255, slot 2, slot 1, 255 in
  /// memory order; empty when the second texture is not wanted.
  std::span<std::uint32_t> second_tile;
};

/// Fills rows [row_begin, row_end) of the job's tile on the calling thread.
/// Pixel (x, y) samples the stack at ((x + 0.5) / W, (y + 0.5) / H); the
/// colour slot's value is packed by `pack_color_rgba8` (an empty slot gives
/// 0), each other slot's red channel clamped to 0..1 as one byte (an empty
/// slot gives 0). Rows that the buffers cannot hold, and any job over an
/// empty display, are left alone. Writes only those rows of the buffers.
void compose_display_tile_rows(const DisplayTileJob& job, std::int32_t row_begin, std::int32_t row_end);

/// Fills the job's rows with the rows spread over the parallel job pool
/// (pieces of a few rows) and returns when all are done. The result is
/// the same whatever the number of threads. Call from any thread except a
/// pool worker that holds a lock the job needs.
void run_display_tile_job(const DisplayTileJob& job);

}  // namespace core::model::layer
