#pragma once

#include <cstddef>
#include <cstdint>

#include "mathlib/color/blend_mode.hpp"

// Runs of premultiplied colours held channel by channel, and the row forms of
// the per-pixel colour rules that the layer compositing applies to them:
// laying one run over another with a blend mode, holding a run within a
// float's range, and packing a run into 8-bit pixels. Every function gives,
// pixel for pixel, exactly the bits of its per-pixel counterpart
// (`mathlib::color::composite`, `mathlib::held_finite`,
// `pack_color_rgba8`); they only do the work for many pixels at once, so the
// compiler can keep every channel of several pixels in one register. Pure;
// any thread.
namespace core::model::layer {

/// The most pixels a run holds.
inline constexpr std::size_t kColorRunPixels = 128;

/// Up to `kColorRunPixels` colours, channel by channel: pixel i is (r[i],
/// g[i], b[i], a[i]). Lanes past a run's length hold values that mean
/// nothing but are always initialised, so whole blocks of lanes can be
/// computed and the extra lanes ignored.
struct ColorRun {
  alignas(32) float r[kColorRunPixels] = {};
  alignas(32) float g[kColorRunPixels] = {};
  alignas(32) float b[kColorRunPixels] = {};
  alignas(32) float a[kColorRunPixels] = {};
};

/// Which implementation the functions below use. Both give the same bits;
/// tests run both.
enum class ColorRunLanes : std::uint8_t {
  /// Sixteen pixels at a time where the processor has AVX-512, else as
  /// `Eight`.
  Widest,
  /// Eight pixels at a time where the processor has AVX2, else four.
  Eight,
  /// Four pixels at a time, on any processor.
  Four,
};

/// For i < n: (acc pixel i) = `mathlib::color::composite(mode, acc pixel i,
/// source pixel i)`, bit for bit, signed zeros included: finite from finite
/// colours, a value past a float's range held at the largest of its sign.
/// `n` at most `kColorRunPixels`. A mode number outside the enumeration
/// blends as it does in `composite` (its blend function gives the source
/// channel).
void composite_color_run(mathlib::color::BlendMode mode, ColorRun& acc, const ColorRun& source, std::size_t n,
                         ColorRunLanes lanes = ColorRunLanes::Widest);

/// A run of Rgba8 pixels to lay over a run of colours: pixel i is
/// `unpack_rgba8(pixels[i])` with every channel times `weights[i]` (times
/// `weight` for every pixel when `weights` is null), as an 8-bit layer's
/// texels times its mask and opacity. Borrowed.
struct Rgba8Run {
  const std::uint32_t* pixels = nullptr;
  const float* weights = nullptr;
  float weight = 1.0f;
};

/// `composite_color_run` with the source pixels of `source`, converted on
/// the way (no run of colours is written for them): the same bits as
/// converting them first. Reads only `source.pixels[0 .. n)` and
/// `source.weights[0 .. n)`.
void composite_rgba8_run(mathlib::color::BlendMode mode, ColorRun& acc, const Rgba8Run& source, std::size_t n,
                         ColorRunLanes lanes = ColorRunLanes::Widest);

/// For i < n (at most `kColorRunPixels`): every channel of pixel i held
/// within a float's finite range, `mathlib::held_finite` bit for bit (NaN
/// becomes 0, a value past the largest float the largest of its sign). A run
/// of colours times weights so held is what `mathlib::color::weighed` gives
/// pixel by pixel. Lanes past n may be held too.
void hold_color_run(ColorRun& run, std::size_t n, ColorRunLanes lanes = ColorRunLanes::Widest);

/// out[i] = `pack_color_rgba8` of pixel i, for i < n (at most
/// `kColorRunPixels`); writes only `out[0 .. n)`.
void pack_color_run(const ColorRun& run, std::size_t n, std::uint32_t* out,
                    ColorRunLanes lanes = ColorRunLanes::Widest);

}  // namespace core::model::layer
