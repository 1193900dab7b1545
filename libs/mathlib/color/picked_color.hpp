#pragma once

#include "mathlib/color/color.hpp"
#include "mathlib/vec.hpp"

// The colour picker's value: a colour together with its coordinates in the
// picker's two models, so that a slider can move through greys and
// transparency without losing its hue. Plain value; any thread.
namespace mathlib::color {

struct PickedColor {
  /// The colour itself, premultiplied linear.
  Color rgba;
  /// Hue (0..1 around the circle), saturation and value of the straight
  /// colour.
  Vec3 hsv;
  /// Okhsl hue, saturation and lightness, each 0..1.
  Vec3 hsl;

  /// Transparent black with all coordinates 0 (what `PickedColor(Color{})`
  /// also gives).
  PickedColor() = default;

  /// `rgba` = `color`; `hsv` and `hsl` computed from its straight colour
  /// (black when alpha <= 1e-4).
  explicit PickedColor(Color color);

  /// Sets `rgba`; recomputes `hsv` and `hsl` only when `color` has alpha
  /// > 0, so that a fully transparent colour keeps the previous hue,
  /// saturation and lightness.
  void set_rgba(Color color);

  /// The value of the picker's HSV sliders. Alpha <= 0 gives a transparent
  /// black `rgba`; otherwise alpha is capped at 1 and saturation and value
  /// are clamped to 0..1 for the colour. `hsv` keeps the arguments as given;
  /// `hsl` takes over hue and saturation and computes only the Okhsl
  /// lightness of the new colour.
  static PickedColor from_hsv(float hue, float saturation, float value, float alpha);

  friend bool operator==(const PickedColor&, const PickedColor&) = default;
};

}  // namespace mathlib::color
