#pragma once

#include <cstdint>
#include <optional>

#include "application/tracked/tracked.hpp"
#include "core/model/layer/canvas.hpp"
#include "core/state/tool/viewport_query.hpp"
#include "mathlib/color/color.hpp"

// The sampler tool: the colour of the texel under the pointer (of the active
// layer, or of the picture the visible layers compose), optionally averaged
// over a diamond of neighbours, becomes each painted domain's primary paint
// colour. It records no undo step. Main thread.
namespace core::state::tool {

using application::tracked::Tracked;
using mathlib::color::Color;

struct ToolContext;

/// Where the sampler reads. Stable byte values; any other value reads the
/// active layer.
enum class SamplerSource : std::uint8_t { ActiveLayer = 0, Combined = 1 };

/// The sampler's state ("sampler_tool.*" options, then per-gesture values).
struct SamplerTool {
  /// Texels within this Manhattan distance are averaged; 0 samples one
  /// texel.
  Tracked<std::uint32_t> average_radius{0};
  Tracked<std::uint8_t> source{0};
  /// The colour the latest sample stored (of the last domain sampled).
  std::optional<Color> last_sample;
  /// The paint colour when the gesture began (set by the tool controller).
  std::optional<Color> reference_color;
};

/// A texel of the active layer.
struct TexelPosition {
  std::uint64_t column = 0;
  std::uint64_t row = 0;
  friend bool operator==(TexelPosition, TexelPosition) = default;
};

/// The texel of a `width` x `height` layer (each at least 1) under the
/// viewport position (`x`, `y`) in view `view`: the pick record there
/// (`pick_record_at`: outside the view or past its right edge gives none;
/// so does a pixel without a surface) and the texel nearest its UV (UVs repeat; a
/// whole non-zero UV picks the last texel, 0 the first). Main thread.
std::optional<TexelPosition> texel_under_pointer(const ViewportQuery& query, float x, float y, std::int32_t width,
                                                 std::int32_t height, std::size_t view);

/// The mean of the texels of `canvas` within Manhattan distance `radius` of
/// (`column`, `row`) that lie inside `width` x `height` (not wrapped); the
/// texel itself for a radius of 0 or less, or when none lies inside. Finite
/// from finite texels (`mathlib::color::weighted_mean`).
Color average_canvas(const model::layer::CanvasStorage& canvas, std::uint64_t column, std::uint64_t row,
                     std::int64_t radius, std::int32_t width, std::int32_t height);

/// Samples under (`x`, `y`) into the primary paint colours: with
/// `ActiveLayer`, the target canvases (or, with no targets, every domain
/// whose editing is on and whose layer storage is a canvas); with
/// `Combined`, the composed picture of the context's visible layers for
/// every editable canvas domain. A colour with alpha above 0 also resets
/// the picker's hue and shades; a transparent one keeps them. Does nothing
/// without a texel under the pointer or without the context's layer list.
void sampler_step(SamplerTool& tool, const ToolContext& context, float x, float y);

}  // namespace core::state::tool
