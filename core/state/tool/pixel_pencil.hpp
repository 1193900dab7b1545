#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "application/tracked/tracked.hpp"
#include "core/state/history/canvas_recorder.hpp"

// The pixel pencil: the texel of the active layer under the pointer, grown
// by a square or a diamond of a given radius, is covered with each painted
// domain's primary paint colour at full strength (no falloff, influence or
// flow), straight into the layer canvases at every pointer step. Main
// thread.
namespace core::state::tool {

using application::tracked::Tracked;

struct ToolContext;

/// The painted block around the centre texel. Stable byte values; any value
/// other than 0 is a diamond.
enum class GrowShape : std::uint8_t { Square = 0, Diamond = 1 };

/// The pixel pencil's state ("pixel_pencil_tool.*" options, then the
/// stroke's values).
struct PixelPencilTool {
  /// The stroke's undo step; none outside a stroke.
  std::unique_ptr<history::CanvasRecorder> recorder;
  Tracked<std::uint8_t> grow_shape{0};
  /// R: the block reaches R texels from the centre.
  Tracked<std::uint32_t> grow_pixels{0};
  /// Entry 0: the linear index (column + row x width) of the centre texel
  /// painted last in the stroke; emptied at every press.
  std::vector<std::optional<std::uint64_t>> last_texel;
};

/// One pencil step in symmetry copy `copy` at viewport position (`x`, `y`):
/// the centre texel is the one under the pointer in that copy's view
/// (nothing when there is none, or when it is the texel the stroke painted
/// last); the tiles of the block are recorded into the tool's recorder
/// first (failures ignored); a texture set shown `GpuForward` gets every
/// display tile the block touches marked and a line "Tagged pixel
/// IVec2(x, y) dirty, tile_idx T, total_tiles N" on standard output (T the
/// centre texel's display tile); then every target's texels of the block
/// inside the layer (not wrapped) are covered source-over with the
/// domain's premultiplied primary colour (transparent black past the
/// custom domains); the viewport is marked dirty. Main thread.
void pixel_pencil_step(PixelPencilTool& tool, const ToolContext& context, float x, float y, std::uint32_t copy);

}  // namespace core::state::tool
