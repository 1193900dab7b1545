#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "application/tracked/tracked.hpp"
#include "core/model/layer/canvas.hpp"
#include "mathlib/color/blend_mode.hpp"

// The per-texel write every colour-painting tool shares: read the texel of a
// target canvas, erase or lay the paint colour (from the active colour or an
// image) over it with the tool's blend mode, keep the layer's alpha lock,
// and write back only a changed value, with stochastic dithering where the
// target's domain asks for it. Colours are premultiplied throughout. The
// caller owns the texel for the call: no locks here.
namespace core::model {
struct DomainContainer;
struct MeshSurface;
}  // namespace core::model

namespace core::state::tool {

using application::tracked::Tracked;

struct BrushDab;
struct PaintContext;
struct SurfaceView;
struct TexelSample;

/// Paint or erase. Stable byte values.
enum class SurfaceOperation : std::uint8_t { Paint = 0, Erase = 1 };

/// Where the paint colour of a texel comes from. Stable byte values.
enum class PaintColorSource : std::uint8_t {
  /// The dab's colour of the target.
  ActiveColor = 0,
  /// The target's colour image laid over the dab in brush space.
  Image = 1,
  /// The target's colour image projected along the three axes.
  Triplanar = 2,
  /// The target's colour image placed over the viewport by the stencil.
  Stencil = 3,
};

/// Translation keys: "inspector.tool.paint.active_color", ".image",
/// ".triplanar", ".stencil"; "inspector.tool.paint.paint", ".erase".
std::string_view paint_color_source_label_key(PaintColorSource source);
std::string_view surface_operation_label_key(SurfaceOperation operation);

/// The paint settings of every colour-painting tool
/// ("surface_paint_kernel.*" properties), in stored order.
struct SurfacePaintKernel {
  /// Repeats per world unit of the `Triplanar` source.
  Tracked<float> triplanar_scale{1.0f};
  /// Exponent of the blend between its three projections.
  Tracked<float> triplanar_fade{1.0f};
  Tracked<mathlib::color::BlendMode> blend_mode{mathlib::color::BlendMode::Mix};
  Tracked<PaintColorSource> paint_color_source{PaintColorSource::ActiveColor};
  Tracked<SurfaceOperation> surface_operation{SurfaceOperation::Paint};
};

/// What a dab paints with, shared by every texel of the dab. Borrowed.
struct DabPaint {
  const SurfacePaintKernel& kernel;
  const PaintContext& context;
  const BrushDab& dab;
  const SurfaceView& surface;
};

/// `mathlib::color::composite` in the Mix and Interpolate modes with the
/// same arithmetic in the same order (source-over, the alpha clamped as
/// `std::clamp` does, a NaN staying), inline for the 8-bit paint loops.
inline model::layer::Color composite_mix(model::layer::Color backdrop, model::layer::Color source) {
  const float keep = 1.0f - source.a;
  const float a = source.a + keep * backdrop.a;
  return {source.r + backdrop.r * keep, source.g + backdrop.g * keep, source.b + backdrop.b * keep,
          a < 0.0f ? 0.0f : (1.0f < a ? 1.0f : a)};
}

/// Every channel of `c` times `s`.
inline model::layer::Color scaled(model::layer::Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }

/// The seed of a dab's dithered writes: its seed plus its view index times
/// 0xC2B2AE35 (wrapping), so the mirrored copies of a dab dither apart.
std::uint32_t dab_dither_seed(const BrushDab& dab);

/// Paints texel (`column`, `row`) of target `target` (its canvas `canvas`,
/// its colour image, dab colour and dithering flag) at `weight`, for the
/// surface point `texel`:
/// - erase: the old colour times 1 - flow x weight;
/// - paint: the source colour times flow x weight, composited over the old
///   colour with the blend mode; a missing colour image reads the checker
///   image, a texel outside an `Image` source is transparent black;
/// - alpha lock: the colour rescaled to the old alpha (transparent black at
///   the old alpha when the new alpha is 0);
/// - nothing is written when the result equals the old value exactly (a NaN
///   counts as a change); 8-bit canvases of dithering targets are written
///   dithered with `dab_dither_seed`.
/// Returns whether it wrote. The caller must own the texel (no other thread
/// writes it meanwhile).
bool paint_kernel(model::layer::CanvasStorage& canvas, std::uint32_t column, std::uint32_t row,
                  const TexelSample& texel, float weight, std::size_t target, const DabPaint& paint);

/// `paint_kernel` for a target whose canvas is Rgba8 (`pixels`, the
/// canvas's pixels) when the paint colour source is `ActiveColor`: the same
/// write, without dispatching on the pixel kind and the colour source for
/// every texel. The caller owns the texel.
void paint_kernel_rgba8(model::layer::CanvasStorage& canvas, model::layer::CanvasData<std::uint32_t>& pixels,
                        std::uint32_t column, std::uint32_t row, float weight, std::size_t target,
                        const DabPaint& paint);

/// The dab of a whole-surface pass (a fill, a gradient or filter commit):
/// identity frames, so an `Image` source reads the image over the surface's
/// own x and y; centre 0; the context's flow and its brush radius for the
/// panel kind; a fresh value of the process-wide sample counter
/// (`next_sample_seed`) as seed; view `copy`; the paint colours of the
/// target domains (`paint_color_list`). `surface` is borrowed by the dab. Main thread.
BrushDab whole_surface_dab(const PaintContext& context, const model::MeshSurface& surface,
                           const model::DomainContainer& domains, std::span<const std::uint64_t> target_domains,
                           std::uint32_t copy);

}  // namespace core::state::tool
