#pragma once

#include "mathlib/vec.hpp"

// HSV conversions of straight (un-premultiplied) colours. Pure functions; any
// thread.
namespace mathlib::color {

/// HSV (hue 0..1 for the full circle, saturation, value) of a straight colour.
/// Maximum and minimum skip a not-a-number channel; hue is 0 for greys and
/// saturation 0 for black.
Vec3 rgb_to_hsv(Vec3 rgb);

/// The straight colour of HSV (`hsv.x` hue, taken modulo 1; `hsv.y`
/// saturation; `hsv.z` value). Inputs are not clamped here; callers clamp
/// saturation and value where they need to.
Vec3 hsv_to_rgb(Vec3 hsv);

}  // namespace mathlib::color
