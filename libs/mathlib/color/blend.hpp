#pragma once

#include "mathlib/color/blend_mode.hpp"
#include "mathlib/color/color.hpp"

// Per-channel blend functions and premultiplied compositing. Layer
// compositing and the brush kernels call these for every pixel, so they are
// pure functions without state; any thread.
namespace mathlib::color {

/// B(cb, cs) of `mode` for a backdrop channel `cb` and a source channel `cs`
/// (straight values, normally 0..1). `Mix` and `Interpolate` give `cs`.
/// Darken and Lighten return the other operand when one is not a number.
float mix(BlendMode mode, float cb, float cs);

/// `source` laid over `backdrop` (both premultiplied) with `mode`; the result
/// is premultiplied. `Mix` and `Interpolate` are plain source-over with the
/// result alpha clamped to 0..1; every other mode blends the straight
/// colours where both are present, returns transparent black when the union
/// alpha is <= 0, and leaves the result alpha unclamped.
Color composite(BlendMode mode, Color backdrop, Color source);

}  // namespace mathlib::color
