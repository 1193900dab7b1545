#include "core/model/layer/picture_pixel.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/model/layer/layer.hpp"
#include "core/model/layer/layer_stack.hpp"

namespace core::model::layer {
namespace {

constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The composite, in domain 1, of an opaque brown layer under a 1 x 1 layer
// holding `above` in a canvas of `kind`.
Color over_brown(PixelKind kind, Color above) {
  CanvasLayer below;
  below.resolution = {1, 1};
  below.domain_storages = {DomainStorage::disabled(), DomainStorage::constant({0.5f, 0.4f, 0.3f, 1.0f})};
  CanvasLayer top;
  top.resolution = {1, 1};
  auto canvas = Canvas::create(kind, 1, 1);
  EXPECT_TRUE(canvas.has_value());
  canvas->set_pixel(0, 0, above);
  top.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(*canvas))};
  LayerStackView view;
  view.entries = {LayerStackEntry::of_layer(below), LayerStackEntry::of_layer(top)};
  return CanvasLayer::sample_uv(view, 1, 0.5f, 0.5f, 0, 0);
}

void expect_near(Color got, Color want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
  EXPECT_NEAR(got.a, want.a, tolerance) << what;
}

// A picture's alpha past [0, 1] covers as far as coverage goes and no
// further: laid over a brown layer, a texel of alpha 2, 1.5 or the largest
// float composites as the same colour at alpha 1 does (opaque, the colour
// apart from alpha as the file gives it; once the layer below showed
// through negated, brown turning green), and one of alpha -0.5 as a
// transparent texel does (the brown alone). Colour read apart from alpha
// and multiplied by it alike, in float and byte colour canvases.
TEST(PicturePixel, AlphaPastUnitCompositesAsItsNearestCoverage) {
  const Color colour{0.2f, 0.6f, 0.8f, 1.0f};
  const Color brown{0.5f, 0.4f, 0.3f, 1.0f};
  struct Row {
    const char* name;
    float alpha;
    PictureColor held;
    Color composite;  // over brown
  };
  const Row rows[] = {
      {"alpha 2, apart", 2.0f, PictureColor::ApartFromAlpha, colour},
      {"alpha 2, multiplied", 2.0f, PictureColor::MultipliedByAlpha, colour},
      {"alpha 1.5, apart", 1.5f, PictureColor::ApartFromAlpha, colour},
      {"alpha 1.5, multiplied", 1.5f, PictureColor::MultipliedByAlpha, colour},
      {"largest alpha, apart", kMax, PictureColor::ApartFromAlpha, colour},
      {"alpha -0.5, apart", -0.5f, PictureColor::ApartFromAlpha, brown},
      {"alpha -0.5, multiplied", -0.5f, PictureColor::MultipliedByAlpha, brown},
  };
  for (const Row& row : rows) {
    for (const CanvasFormat format : {CanvasFormat::FloatColor, CanvasFormat::ByteColor}) {
      const bool bytes = format == CanvasFormat::ByteColor;
      const std::string what = std::string(row.name) + (bytes ? ", bytes" : ", floats");
      const float scale = row.held == PictureColor::MultipliedByAlpha ? row.alpha : 1.0f;
      const mathlib::Vec4 pixel{colour.r * scale, colour.g * scale, colour.b * scale, row.alpha};
      const Color texel = picture_pixel_for_canvas(pixel, format, row.held);
      EXPECT_GE(texel.a, 0.0f) << what;
      EXPECT_LE(texel.a, 1.0f) << what;
      const PixelKind kind = pixel_kind_of(format);
      const Color at_one = over_brown(kind, picture_pixel_for_canvas({colour.r, colour.g, colour.b, 1.0f}, format,
                                                                      PictureColor::ApartFromAlpha));
      // Bytes hold the colour to within half a step.
      expect_near(over_brown(kind, texel), row.composite, bytes ? 0.5f / 255.0f : 1e-6f, what);
      if (row.alpha > 1.0f) expect_near(over_brown(kind, texel), at_one, bytes ? 0.0f : 1e-6f, what + ", as alpha 1");
    }
  }
}

// The rule itself, in known values: within [0, 1] a texel stays bit for
// bit (colour under alpha 0 too, and an alpha of -0); above 1 the colour
// divided by the alpha comes at alpha 1; below 0 or NaN, transparent black.
TEST(PicturePixel, TexelAlphaIsHeldWithinUnitKeepingTheColourApartFromIt) {
  struct Row {
    const char* name;
    Color texel;
    Color held;
  };
  const Row rows[] = {
      {"alpha 0.5", {0.25f, 0.125f, 0.5f, 0.5f}, {0.25f, 0.125f, 0.5f, 0.5f}},
      {"alpha 1", {3.0f, 0.0f, -1.0f, 1.0f}, {3.0f, 0.0f, -1.0f, 1.0f}},
      {"colour under alpha 0", {0.5f, 0.5f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.0f}},
      {"alpha -0", {0.0f, 0.0f, 0.0f, -0.0f}, {0.0f, 0.0f, 0.0f, -0.0f}},
      {"alpha 2", {1.0f, 0.8f, 0.6f, 2.0f}, {0.5f, 0.4f, 0.3f, 1.0f}},
      {"alpha 4, colour past 1", {8.0f, -2.0f, 1.0f, 4.0f}, {2.0f, -0.5f, 0.25f, 1.0f}},
      {"largest alpha", {kMax, kMax / 2, 0.0f, kMax}, {1.0f, 0.5f, 0.0f, 1.0f}},
      {"alpha -0.5", {0.1f, 0.2f, 0.3f, -0.5f}, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"alpha NaN", {0.1f, 0.2f, 0.3f, kNan}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const Row& row : rows) {
    using Bits = std::array<std::uint32_t, 4>;
    EXPECT_EQ(std::bit_cast<Bits>(held_to_unit_alpha(row.texel)), std::bit_cast<Bits>(row.held)) << row.name;
  }
}

// A channel canvas stores the picture's value (its red channel) alone: an
// alpha past [0, 1] never reaches it.
TEST(PicturePixel, ChannelCanvasesTakeTheValueWhateverTheAlpha) {
  for (const float alpha : {2.0f, kMax, -0.5f, 1.0f}) {
    for (const CanvasFormat format : {CanvasFormat::FloatChannel, CanvasFormat::ByteChannel}) {
      auto canvas = Canvas::create(format, 1, 1);
      ASSERT_TRUE(canvas.has_value());
      canvas->set_pixel(0, 0, picture_pixel_for_canvas({0.6f, 0.1f, 0.1f, alpha}, format, picture_color_to_read(format)));
      const float want = format == CanvasFormat::ByteChannel ? 153.0f / 255.0f : 0.6f;
      EXPECT_EQ(canvas->get_pixel(0, 0), (Color{want, want, want, 1.0f})) << alpha;
    }
  }
}

std::vector<std::byte> bytes_of_floats(const std::vector<float>& floats) {
  std::vector<std::byte> out(floats.size() * sizeof(float));
  std::memcpy(out.data(), floats.data(), out.size());
  return out;
}

std::vector<float> floats_of_bytes(const std::vector<std::byte>& bytes) {
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// Stored float pixels (a document's page, an undo tile) come out finite,
// each colour alpha within [0, 1]: NaN 0, an infinity the largest float of
// its sign, then the alpha rule. Sound pixels stay bit for bit, wherever
// they lie in a page (the rule checks runs of pixels before it changes one).
TEST(StoredPixels, FloatSamplesComeOutFiniteAndAlphaWithinUnit) {
  struct Row {
    const char* name;
    Color stored;
    Color sound;
  };
  const Row rgba_rows[] = {
      {"sound", {0.25f, 2.0f, -1.0f, 0.5f}, {0.25f, 2.0f, -1.0f, 0.5f}},
      {"colour under alpha 0", {0.5f, 0.5f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.0f}},
      {"alpha -0", {0.0f, 0.0f, 0.0f, -0.0f}, {0.0f, 0.0f, 0.0f, -0.0f}},
      {"NaN colour", {kNan, 0.5f, 0.25f, 1.0f}, {0.0f, 0.5f, 0.25f, 1.0f}},
      {"infinite colour", {kInf, -kInf, 0.25f, 1.0f}, {kMax, -kMax, 0.25f, 1.0f}},
      {"NaN alpha", {0.5f, 0.5f, 0.5f, kNan}, {0.5f, 0.5f, 0.5f, 0.0f}},
      {"alpha 2", {1.0f, 0.8f, 0.6f, 2.0f}, {0.5f, 0.4f, 0.3f, 1.0f}},
      {"infinite alpha", {kMax, 0.0f, 0.0f, kInf}, {1.0f, 0.0f, 0.0f, 1.0f}},
      {"alpha -1", {0.5f, 0.5f, 0.5f, -1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  // Each row alone, then all of them at the end of a page of several runs
  // of sound pixels, and one at the start of a later run.
  const Color fill{0.125f, 0.25f, 0.375f, 0.75f};
  for (const Row& row : rgba_rows) {
    for (const std::size_t before : {std::size_t{0}, std::size_t{2047}, std::size_t{1024}}) {
      std::vector<float> floats;
      for (std::size_t i = 0; i < before; ++i) floats.insert(floats.end(), {fill.r, fill.g, fill.b, fill.a});
      floats.insert(floats.end(), {row.stored.r, row.stored.g, row.stored.b, row.stored.a});
      floats.insert(floats.end(), {fill.r, fill.g, fill.b, fill.a});
      auto bytes = bytes_of_floats(floats);
      hold_stored_pixels(PixelKind::Rgba32F, bytes);
      std::vector<float> want = floats;
      std::memcpy(&want[4 * before], &row.sound, sizeof(Color));
      const auto got = floats_of_bytes(bytes);
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
          << row.name << " after " << before << ": " << got[4 * before] << " " << got[4 * before + 1] << " "
          << got[4 * before + 2] << " " << got[4 * before + 3];
    }
  }

  // One-channel floats: the finite rule alone (no alpha), the last ones of a
  // page past a whole group of four too.
  const std::vector<float> r32f = {0.5f, kNan, kInf, -kInf, 3.0f, -2.0f, kMax, -0.0f, 1e-40f, kNan, kInf};
  const std::vector<float> r32f_sound = {0.5f, 0.0f, kMax, -kMax, 3.0f, -2.0f, kMax, -0.0f, 1e-40f, 0.0f, kMax};
  auto bytes = bytes_of_floats(r32f);
  hold_stored_pixels(PixelKind::R32F, bytes);
  const auto got = floats_of_bytes(bytes);
  EXPECT_EQ(std::memcmp(got.data(), r32f_sound.data(), got.size() * sizeof(float)), 0);

  // Byte kinds hold nothing to make sound.
  std::vector<std::byte> raw(64, std::byte{0xff});
  const auto copy = raw;
  hold_stored_pixels(PixelKind::Rgba8, raw);
  hold_stored_pixels(PixelKind::R8, raw);
  EXPECT_EQ(raw, copy);
}

}  // namespace
}  // namespace core::model::layer
