/*
 * Gives the two colour types one set of overloads for reading and rewriting hue, saturation and
 * lightness, and packs colours into 32-bit pixels. Reads of a `PickedColor` return its remembered
 * coordinates, while a `Color` derives them again on each call. Stored channels are premultiplied,
 * so reads that need straight colour divide by alpha, after testing that it is above zero.
 */
#include "ui/panels/color/color_model.hpp"

#include <algorithm>
#include <cmath>

#include "mathlib/color/hsv.hpp"

namespace ui::panels::color {

using mathlib::color::hsv_to_rgb;
using mathlib::color::rgb_to_hsv;

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

float wrap01(float v) {
  if (!std::isfinite(v)) return 0.0f;
  // `fmod` keeps the sign of its input, so -0.25 stays -0.25 here and the next line lifts it to
  // 0.75; exactly 1 becomes 0.
  float f = std::fmod(v, 1.0f);
  if (f < 0.0f) f += 1.0f;
  // fmod of a tiny negative can round up to exactly 1.
  return f >= 1.0f ? 0.0f : f;
}

Vec3 hsv_of(const PickedColor& c) { return c.hsv; }
Vec3 hsv_of(const Color& c) { return rgb_to_hsv(c.straight_rgb()); }
Vec3 okhsl_of(const PickedColor& c) { return c.hsl; }
Vec3 okhsl_of(const Color& c) { return c.to_okhsl(); }

Vec3 shown_rgb(const PickedColor& c) {
  const Color& p = c.rgba;
  if (p.a > 0.0f) return {p.r / p.a, p.g / p.a, p.b / p.a};
  return hsv_to_rgb({c.hsv.x, clamp01(c.hsv.y), clamp01(c.hsv.z)});
}

Vec3 shown_rgb(const Color& c) {
  if (c.a > 0.0f) return {c.r / c.a, c.g / c.a, c.b / c.a};
  return {};
}

void write_hsv(PickedColor& c, Vec3 hsv, float alpha) { c = PickedColor::from_hsv(hsv.x, hsv.y, hsv.z, alpha); }

void write_hsv(Color& c, Vec3 hsv, float alpha) {
  // `!(alpha > 0)` also turns a NaN alpha into transparent black.
  if (!(alpha > 0.0f)) {
    // No hue survives in a `Color` at zero alpha, so raising alpha again later starts from black.
    c = Color{};
    return;
  }
  const float a = std::min(alpha, 1.0f);
  const Vec3 rgb = hsv_to_rgb({hsv.x, clamp01(hsv.y), clamp01(hsv.z)});
  c = Color{rgb.x * a, rgb.y * a, rgb.z * a, a};
}

void write_okhsl(PickedColor& c, Vec3 hsl, float alpha) {
  c.rgba = Color::from_okhsl(hsl.x, hsl.y, hsl.z, alpha);
  const Color& p = c.rgba;
  // `p` aliases the `rgba` just written, so this must follow that assignment. Premultiplied (0.2,
  // 0.4, 0.1) at alpha 0.5 gives 0.4 / 0.5 = 0.8.
  const float value = p.a > 1e-4f ? std::fmax(std::fmax(p.r, p.g), p.b) / p.a : 0.0f;
  c.hsv = {hsl.x, hsl.y, value};
  c.hsl = hsl;
}

void write_okhsl(Color& c, Vec3 hsl, float alpha) { c = Color::from_okhsl(hsl.x, hsl.y, hsl.z, alpha); }

namespace {

// Both range tests come before the cast because converting an out-of-range float to an integer is
// undefined; 127.5 truncates to 127.
std::uint8_t to_byte(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}

}  // namespace

std::uint32_t pack_straight(Vec3 rgb, float alpha) {
  return pack(to_byte(rgb.x * 255.0f), to_byte(rgb.y * 255.0f), to_byte(rgb.z * 255.0f), to_byte(alpha * 255.0f));
}

std::uint32_t opaque_rgba8(const Color& c) {
  const Vec3 rgb = c.a > 0.0f ? Vec3{c.r / c.a, c.g / c.a, c.b / c.a} : Vec3{};
  return pack_straight(rgb, 1.0f);
}

std::uint32_t outline_grey(Vec3 opaque) {
  const Color contrast = Color{opaque.x, opaque.y, opaque.z, 1.0f}.contrast_color();
  const Vec3 hsl = contrast.to_okhsl();
  const Color grey = Color::from_okhsl(hsl.x, 0.0f, hsl.z, contrast.a);
  if (!(grey.a > 0.0f)) return 0;
  return pack_straight({grey.r / grey.a, grey.g / grey.a, grey.b / grey.a}, grey.a);
}

}  // namespace ui::panels::color
