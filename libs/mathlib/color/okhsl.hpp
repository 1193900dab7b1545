#pragma once

// The gamut construction behind the Okhsl colour model: how much chroma the
// sRGB gamut allows at a given Oklab lightness and hue. Pure; any thread.
namespace mathlib::color {

/// The three chroma limits of one lightness and hue: `c0` (where saturation
/// 0.8 would sit for a hue-independent gamut), `cmid` (saturation 0.8) and
/// `cmax` (the gamut border, saturation 1).
struct ChromaLimits {
  float c0 = 0, cmid = 0, cmax = 0;
};

/// Chroma limits for Oklab lightness `lightness` and the unit hue direction
/// (`a`, `b`). Lightness 0 or 1 gives finite limits (the soft minimums are
/// kept away from zero). Pure; any thread.
ChromaLimits okhsl_chroma_limits(float lightness, float a, float b);

/// The Okhsl lightness of an Oklab lightness (the "toe" curve), and its
/// inverse.
float okhsl_toe(float oklab_lightness);
float okhsl_toe_inverse(float lightness);

}  // namespace mathlib::color
