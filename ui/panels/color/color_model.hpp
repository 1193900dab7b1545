#pragma once

// The colour arithmetic every control of the colour picker shares, for both of
// the colour types a control edits: `PickedColor` (paint colours and layer
// constants: the colour with its remembered HSV and Okhsl coordinates) and
// `Color` (panel backgrounds: a premultiplied colour that remembers nothing and
// derives its coordinates when asked). The conversions themselves are the
// colour library's (mathlib/color); this file says how the controls read and
// write through them, so that the chart, the channel sliders, the hex input and
// the field agree to the last bit. Pure functions; any thread.

#include <cstdint>

#include "mathlib/color/color.hpp"
#include "mathlib/color/picked_color.hpp"
#include "mathlib/vec.hpp"

namespace ui::panels::color {

using mathlib::Vec3;
using mathlib::color::Color;
using mathlib::color::PickedColor;

/// `v` clamped to 0..1; NaN gives 0, so a damaged stored value cannot spread.
float clamp01(float v);
/// `v` wrapped into 0..1 (the fractional part, negatives from the top); a
/// non-finite value gives 0.
float wrap01(float v);

/// The premultiplied colour of a value.
inline const Color& rgba_of(const PickedColor& c) { return c.rgba; }
inline const Color& rgba_of(const Color& c) { return c; }

/// Hue (turns), saturation and value: a `PickedColor`'s stored `hsv`; for a
/// `Color` derived from its straight colour (black below alpha 0.0001).
Vec3 hsv_of(const PickedColor& c);
Vec3 hsv_of(const Color& c);
/// Okhsl hue, saturation and lightness: a `PickedColor`'s stored `hsl`; for a
/// `Color` computed from it.
Vec3 okhsl_of(const PickedColor& c);
Vec3 okhsl_of(const Color& c);

/// The straight red, green and blue a control shows for the colour: the stored
/// ones divided by alpha when alpha > 0; otherwise a `PickedColor` shows its
/// remembered HSV colour (saturation and value clamped) and a `Color` black.
Vec3 shown_rgb(const PickedColor& c);
Vec3 shown_rgb(const Color& c);

/// Rewrites `c` from hue, saturation and value at `alpha`. Alpha <= 0 gives a
/// transparent black colour; otherwise the colour is the HSV colour (hue
/// wrapped, saturation and value clamped) times alpha capped at 1, with that
/// alpha. A `PickedColor` keeps `hsv` exactly as given, its Okhsl hue and
/// saturation take the given ones and its Okhsl lightness is recomputed
/// (`PickedColor::from_hsv`).
void write_hsv(PickedColor& c, Vec3 hsv, float alpha);
void write_hsv(Color& c, Vec3 hsv, float alpha);
/// Rewrites `c` from Okhsl hue, saturation and lightness at `alpha` (clamped
/// to 0..1). A `PickedColor` stores the triple as `hsl`, takes its hue and
/// saturation into `hsv` and the largest straight channel as the value.
void write_okhsl(PickedColor& c, Vec3 hsl, float alpha);
void write_okhsl(Color& c, Vec3 hsl, float alpha);

/// Whether two values differ in any of their numbers; a NaN always differs.
inline bool differs(const PickedColor& a, const PickedColor& b) { return !(a == b); }
inline bool differs(const Color& a, const Color& b) { return !(a == b); }

/// Packs a straight colour as RGBA8 (red in the low byte): each channel × 255,
/// clamped to 0..255 and truncated; NaN gives 0.
std::uint32_t pack_straight(Vec3 rgb, float alpha);
/// The colour a control draws for `c`: its straight colour (rgb / a when
/// a > 0, else black) made opaque, packed.
std::uint32_t opaque_rgba8(const Color& c);
/// The grey the controls outline their markers with: the Okhsl lightness of the
/// contrast colour (`Color::contrast_color`) of the opaque colour `opaque`
/// (straight, alpha 1), at saturation 0, packed; all zero when its alpha is 0.
std::uint32_t outline_grey(Vec3 opaque);

}  // namespace ui::panels::color
