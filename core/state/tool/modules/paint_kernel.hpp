#pragma once

#include <cmath>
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

/// The rest of `alpha_locked`, for the colour (`r`, `g`, `b`) at alpha `a`
/// above 0 whose quotients do not sum to a finite value: those quotients
/// where all three are finite; else the colour divided by `a` by
/// `mathlib::color::divided_by_alpha` (as it is held when a quotient is not
/// finite) and multiplied by `alpha` by `mathlib::color::multiplied_by_alpha`,
/// each channel held finite (NaN 0), at `alpha` held finite. Channel by
/// channel, so that the texel loops keep the colour in registers. Pure; any
/// thread.
model::layer::Color held_alpha_locked(float r, float g, float b, float a, float alpha);

/// `n` put at alpha `alpha`, as a layer's alpha lock keeps a texel at its
/// old alpha: each colour channel times `alpha` / `n.a`, at `alpha`;
/// transparent black at `alpha` when `n` has no alpha (0, below 0 or NaN).
/// Finite from finite colours: where a channel so computed is not finite
/// (the largest floats put at a higher alpha, a colour over an alpha too
/// small to divide it by) the colour is `held_alpha_locked`, each channel
/// past a float's range the largest float of its sign. The one rule of the
/// alpha lock, whether the paint kernel or a smooth or smudge dab writes.
/// Pure; any thread.
[[gnu::always_inline]] inline model::layer::Color alpha_locked(model::layer::Color n, float alpha) {
  if (!(n.a > 0.0f)) return {0, 0, 0, alpha};
  const float r = n.r * alpha / n.a, g = n.g * alpha / n.a, b = n.b * alpha / n.a;
  // The sum is finite only when every quotient is; where it is not, the
  // held path tells finite quotients summed past a float's reach from
  // quotients that are not finite.
  if (std::isfinite(r + g + b)) [[likely]]
    return {r, g, b, alpha};
  return held_alpha_locked(n.r, n.g, n.b, n.a, alpha);
}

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
/// - alpha lock: the colour put at the old alpha (`alpha_locked`);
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
