#pragma once

#include "mathlib/utils/finite.hpp"
#include "mathlib/vec.hpp"

// The colour value that blending, compositing and the colour picker pass
// around. Plain value; any thread.
namespace mathlib::color {

/// A linear colour (no transfer curve) whose r, g, b are premultiplied by a.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;

  friend constexpr bool operator==(Color, Color) = default;

  /// The straight (un-premultiplied) colour: rgb / a when a > 1e-4, else
  /// black. Below that alpha the division would blow rounding noise up into
  /// a meaningless colour, so the picker treats such colours as black.
  Vec3 straight_rgb() const;

  /// The colour apart from alpha as the viewport shows it (the surface
  /// shaders' `normalize_opaque`): rgb / a for any alpha above 0, black for
  /// an alpha of 0, below 0 or NaN. This is what a file that keeps colour
  /// apart from alpha must hold, so that a reader which multiplies it by the
  /// file's alpha gets the stored colour back; no small alpha is cut off,
  /// since the colour it multiplied is still the colour of that texel. An
  /// alpha so small that a quotient is not finite leaves rgb as stored
  /// (`divided_by_alpha`). Pure; any thread.
  Vec3 unpremultiplied_rgb() const;

  /// Okhsl (hue, saturation, lightness), each 0..1, of the straight colour
  /// computed in single precision on linear values. Black and greys give hue
  /// and saturation 0. Pure; any thread.
  Vec3 to_okhsl() const;

  /// The premultiplied colour of Okhsl (`hue`, `saturation`, `lightness`)
  /// at `alpha`. Alpha, saturation and lightness are clamped to 0..1 and the
  /// hue is taken modulo 1; each channel is clamped to 0..1 before the
  /// premultiplication. Pure; any thread.
  static Color from_okhsl(float hue, float saturation, float lightness, float alpha);

  /// An opaque colour that stands out against this one: the inverse of the
  /// straight colour with its value raised to (0.9 V)^4 and its saturation
  /// scaled by 0.65. A fully transparent colour starts from white, a nearly
  /// transparent one (alpha <= 1e-4) from black. Pure; any thread.
  Color contrast_color() const;
};

/// `rgb`, colour multiplied by `alpha`, divided by it where all three
/// quotients are finite; else `rgb` as given. An alpha of 0, or one so small
/// that a quotient overflows (0.5 over 1e-40), leaves nothing of the colour
/// apart from alpha to recover: the colour stays as it is held, and finite
/// colour never divides into infinity or NaN. The one rule for taking colour
/// apart from alpha, whether the image reader divides a file's colour or an
/// export a canvas's. Pure; any thread.
Vec3 divided_by_alpha(Vec3 rgb, float alpha);

/// `rgb`, colour apart from alpha, multiplied by `alpha`, each product past
/// a float's reach (colour far above 1 under an alpha above 1) held to the
/// largest finite float of its sign: finite colour never multiplies into
/// infinity. The one rule for multiplying colour by alpha, whether the image
/// reader hands a file's colour back so or a colour canvas takes a picture.
/// Pure; any thread.
Vec3 multiplied_by_alpha(Vec3 rgb, float alpha);

/// `c`, a premultiplied colour, weighed by `weight` (a layer's mask times its
/// opacity): every channel, alpha too, times `weight`, a product past a
/// float's reach (colour far above 1 under a weight above 1) held to the
/// largest finite float of its sign and NaN to 0 (`held_finite`). The one
/// rule for weighing a layer's colours before they are composited. Pure;
/// any thread.
inline Color weighed(Color c, float weight) {
  return {held_finite(c.r * weight), held_finite(c.g * weight), held_finite(c.b * weight),
          held_finite(c.a * weight)};
}

}  // namespace mathlib::color
