#include "core/model/layer/picture_pixel.hpp"

#include <algorithm>
#include <cstring>

#include "mathlib/utils/finite.hpp"

namespace core::model::layer {
namespace {

// Four 32-bit lanes: one Rgba32F pixel, or four R32F ones.
using U4 = std::uint32_t __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

// The pixels checked at a time before any is changed: a document's page is
// read by its bit patterns alone, as fast as memory gives them, and only a
// run holding a pixel to change is gone through pixel by pixel.
constexpr std::size_t kRunBytes = 16 * 1024;

// Whether `lanes` (a whole number of 16-byte groups) holds no lane whose bits
// pass its limit once masked. A finite float has its magnitude's bits at most
// 0x7f7fffff; an alpha within [+0, 1] has its bits at most 0x3f800000 (any
// negative alpha, -0 too, has its sign bit set and so passes: -0 then goes to
// the exact rule, which keeps it).
bool lanes_within(const std::byte* lanes, std::size_t groups, U4 mask, U4 limit) {
  I4 past{};
  for (std::size_t i = 0; i < groups; ++i) {
    U4 v;
    std::memcpy(&v, lanes + i * sizeof(U4), sizeof v);
    past |= (v & mask) > limit;
  }
  return (past[0] | past[1] | past[2] | past[3]) == 0;
}

void hold_rgba32f(std::span<std::byte> bytes) {
  constexpr U4 mask{0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0xffffffffu};
  constexpr U4 limit{0x7f7fffffu, 0x7f7fffffu, 0x7f7fffffu, 0x3f800000u};
  for (std::size_t at = 0; at < bytes.size(); at += kRunBytes) {
    const std::size_t run = std::min(kRunBytes, bytes.size() - at) / sizeof(Color) * sizeof(Color);
    std::byte* p = bytes.data() + at;
    if (lanes_within(p, run / sizeof(U4), mask, limit)) continue;
    for (std::size_t i = 0; i < run; i += sizeof(Color)) {
      Color c;
      std::memcpy(&c, p + i, sizeof c);
      c = held_stored_color(c);
      std::memcpy(p + i, &c, sizeof c);
    }
  }
}

void hold_r32f(std::span<std::byte> bytes) {
  constexpr U4 mask{0x7fffffffu, 0x7fffffffu, 0x7fffffffu, 0x7fffffffu};
  constexpr U4 limit{0x7f7fffffu, 0x7f7fffffu, 0x7f7fffffu, 0x7f7fffffu};
  const std::size_t whole = bytes.size() / sizeof(float) * sizeof(float);
  for (std::size_t at = 0; at < whole; at += kRunBytes) {
    const std::size_t run = std::min(kRunBytes, whole - at);
    std::byte* p = bytes.data() + at;
    // A run's last floats beyond a whole group are always gone through.
    const std::size_t grouped = run / sizeof(U4) * sizeof(U4);
    const bool within = lanes_within(p, grouped / sizeof(U4), mask, limit);
    for (std::size_t i = within ? grouped : 0; i < run; i += sizeof(float)) {
      float v;
      std::memcpy(&v, p + i, sizeof v);
      v = mathlib::held_finite(v);
      std::memcpy(p + i, &v, sizeof v);
    }
  }
}

}  // namespace

PictureColor picture_color_to_read(CanvasFormat format) {
  return is_color_format(format) ? PictureColor::MultipliedByAlpha : PictureColor::ApartFromAlpha;
}

Color held_to_unit_alpha(Color texel) {
  const float a = texel.a;
  if (a >= 0.0f && a <= 1.0f) return texel;
  if (!(a > 1.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  // Dividing by an alpha above 1 only shrinks the colour: the quotient is
  // always finite, the colour apart from alpha.
  const mathlib::Vec3 rgb = mathlib::color::divided_by_alpha({texel.r, texel.g, texel.b}, a);
  return {rgb.x, rgb.y, rgb.z, 1.0f};
}

Color picture_pixel_for_canvas(mathlib::Vec4 pixel, CanvasFormat format, PictureColor held) {
  const float a = pixel.w;
  if (!is_color_format(format)) return {pixel.x, pixel.y, pixel.z, a};
  if (!(a > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  if (held == PictureColor::MultipliedByAlpha) return held_to_unit_alpha({pixel.x, pixel.y, pixel.z, a});
  // The same rule on colour already apart from alpha: the colour is kept and
  // multiplied by the alpha held within [0, 1].
  const float covered = std::min(a, 1.0f);
  const mathlib::Vec3 rgb = mathlib::color::multiplied_by_alpha({pixel.x, pixel.y, pixel.z}, covered);
  return {rgb.x, rgb.y, rgb.z, covered};
}

Color held_stored_color(Color color) {
  using mathlib::held_finite;
  return held_to_unit_alpha({held_finite(color.r), held_finite(color.g), held_finite(color.b), held_finite(color.a)});
}

void hold_stored_pixels(PixelKind kind, std::span<std::byte> bytes) {
  switch (kind) {
    case PixelKind::Rgba32F:
      return hold_rgba32f(bytes);
    case PixelKind::R32F:
      return hold_r32f(bytes);
    case PixelKind::Rgba8:
    case PixelKind::R8:
      return;
  }
}

}  // namespace core::model::layer
