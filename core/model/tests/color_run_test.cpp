#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/layer/color_run.hpp"
#include "mathlib/color/blend.hpp"
#include "mathlib/utils/finite.hpp"

// The run forms of the colour rules against the per-pixel functions they
// stand for: every bit of every result must agree, for every blend mode,
// every lane width, and inputs that reach every branch (NaN, infinities,
// signed zeros, values past 0 and 1, the thresholds the blend functions
// test).
namespace core::model::layer {
namespace {

using mathlib::color::BlendMode;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A channel value: a special value, a value past 0..1, a byte value, or a
// value times an alpha (premultiplied), in about equal shares.
class Values {
 public:
  explicit Values(unsigned seed) : rng_(seed) {}
  float next() {
    static const float special[] = {0.0f,   -0.0f, 1.0f,   0.5f,   0.25f, 0.2500001f, 0.4999999f, 1e-30f,
                                    -1e-30f, 2.0f,  -1.0f,  0.999999f, 1.0000001f, kNaN, -kNaN, kInf,
                                    -kInf,  1e30f, 0.75f,  1e-39f};
    switch (rng_() % 4) {
      case 0:
        return special[rng_() % std::size(special)];
      case 1:
        return unit_(rng_) * 2.0f - 0.5f;
      case 2:
        return static_cast<float>(rng_() % 256) * kByteToUnit;
      default:
        return unit_(rng_) * unit_(rng_);
    }
  }
  std::uint32_t bits() { return static_cast<std::uint32_t>(rng_()); }

 private:
  std::mt19937 rng_;
  std::uniform_real_distribution<float> unit_{0.0f, 1.0f};
};

void fill(ColorRun& run, Values& values) {
  for (std::size_t i = 0; i < kColorRunPixels; ++i) {
    run.r[i] = values.next();
    run.g[i] = values.next();
    run.b[i] = values.next();
    run.a[i] = values.next();
  }
}

Color pixel(const ColorRun& run, std::size_t i) { return {run.r[i], run.g[i], run.b[i], run.a[i]}; }

::testing::AssertionResult same_pixel(const Color& want, const Color& got) {
  if (same_bits(want.r, got.r) && same_bits(want.g, got.g) && same_bits(want.b, got.b) && same_bits(want.a, got.a))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want (" << want.r << ", " << want.g << ", " << want.b << ", " << want.a
                                       << ") got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a << ")";
}

struct Width {
  const char* name;
  ColorRunLanes lanes;
};
const Width kWidths[] = {
    {"widest", ColorRunLanes::Widest}, {"eight", ColorRunLanes::Eight}, {"four", ColorRunLanes::Four}};

TEST(ColorRun, CompositeGivesTheBitsOfCompositeForEveryMode) {
  Values values(5);
  std::vector<int> modes;
  for (BlendMode m : mathlib::color::kAllBlendModes) modes.push_back(static_cast<int>(m));
  modes.push_back(200);  // a number outside the enumeration
  for (const Width& width : kWidths) {
    for (int mode : modes) {
      const auto m = static_cast<BlendMode>(mode);
      for (int round = 0; round < 40; ++round) {
        ColorRun acc, source;
        fill(acc, values);
        fill(source, values);
        const ColorRun before = acc;
        const std::size_t n = round == 0 ? kColorRunPixels : 1 + values.bits() % kColorRunPixels;
        composite_color_run(m, acc, source, n, width.lanes);
        for (std::size_t i = 0; i < n; ++i)
          ASSERT_TRUE(same_pixel(mathlib::color::composite(m, pixel(before, i), pixel(source, i)), pixel(acc, i)))
              << width.name << " mode " << mode << " pixel " << i;
      }
    }
  }
}

TEST(ColorRun, Rgba8SourceGivesTheBitsOfUnpackingFirst) {
  Values values(9);
  for (const Width& width : kWidths) {
    for (BlendMode m : mathlib::color::kAllBlendModes) {
      for (int round = 0; round < 20; ++round) {
        ColorRun acc;
        fill(acc, values);
        const ColorRun before = acc;
        // Exactly n pixels, so a read past them would be caught by the
        // sanitizers.
        const std::size_t n = round == 0 ? kColorRunPixels : 1 + values.bits() % kColorRunPixels;
        std::vector<std::uint32_t> pixels(n);
        std::vector<float> weights(n);
        for (std::size_t i = 0; i < n; ++i) {
          pixels[i] = values.bits();
          weights[i] = values.next();
        }
        const bool per_pixel = round % 2 == 1;
        const float weight = values.next();
        composite_rgba8_run(m, acc, {pixels.data(), per_pixel ? weights.data() : nullptr, weight}, n, width.lanes);
        for (std::size_t i = 0; i < n; ++i) {
          const Color c = unpack_rgba8(pixels[i]);
          const float w = per_pixel ? weights[i] : weight;
          const Color source{c.r * w, c.g * w, c.b * w, c.a * w};
          ASSERT_TRUE(same_pixel(mathlib::color::composite(m, pixel(before, i), source), pixel(acc, i)))
              << width.name << " mode " << static_cast<int>(m) << " pixel " << i;
        }
      }
    }
  }
}

// Colours of finite values past the everyday range: the largest floats of
// both signs (a float file's infinities as read), values from 1e19 to 1e30,
// colour 0.5 over the vanishing alphas 1e-40 and 1e-30, ordinary colours.
// Every run form gives finite values from them, the bits of `composite`.
TEST(ColorRun, FiniteColoursStayFiniteInEveryLaneWidth) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const Color colours[] = {
      {kMax, kMax, kMax, 1.0f},    {-kMax, -kMax, -kMax, 1.0f}, {kMax, kMax, kMax, 0.5f},
      {kMax, -kMax, 0.0f, 1.0f},   {1e19f, 3e19f, 1e19f, 1.0f}, {7e24f, -7e24f, 0.7f, 0.7f},
      {1e30f, 1e30f, -1e30f, 1.0f}, {0.5f, 0.5f, 0.5f, 1e-40f}, {0.5f, 0.5f, 0.5f, 1e-30f},
      {0.5f, 0.5f, 0.5f, 1.0f},    {0.12f, 0.3f, 0.54f, 0.6f},  {0.0f, 0.0f, 0.0f, 0.0f},
  };
  constexpr std::size_t kCount = std::size(colours);
  // Every backdrop under every source, over two runs: pair p is backdrop
  // p / kCount under source p % kCount.
  auto finite = [](const Color& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
  };
  // 8-bit sources over the same backdrops: white, black, half grey.
  std::vector<std::uint32_t> bytes(kColorRunPixels);
  for (std::size_t i = 0; i < kColorRunPixels; ++i)
    bytes[i] = (i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 0xFF000000u : 0x80808080u);
  for (std::size_t first = 0; first < kCount * kCount; first += kColorRunPixels) {
    const std::size_t n = std::min(kColorRunPixels, kCount * kCount - first);
    ColorRun backdrops, sources;
    for (std::size_t i = 0; i < n; ++i) {
      const Color b = colours[(first + i) / kCount], c = colours[(first + i) % kCount];
      backdrops.r[i] = b.r, backdrops.g[i] = b.g, backdrops.b[i] = b.b, backdrops.a[i] = b.a;
      sources.r[i] = c.r, sources.g[i] = c.g, sources.b[i] = c.b, sources.a[i] = c.a;
    }
    for (const Width& width : kWidths)
      for (BlendMode m : mathlib::color::kAllBlendModes) {
        ColorRun acc = backdrops;
        composite_color_run(m, acc, sources, n, width.lanes);
        ColorRun acc8 = backdrops;
        composite_rgba8_run(m, acc8, {bytes.data(), nullptr, 0.75f}, n, width.lanes);
        for (std::size_t i = 0; i < n; ++i) {
          const std::string what = std::string(width.name) + " " +
                                   std::string(mathlib::color::blend_mode_name(m)) + " pair " +
                                   std::to_string(first + i);
          ASSERT_TRUE(finite(pixel(acc, i))) << what << ": " << same_pixel(Color{}, pixel(acc, i)).message();
          ASSERT_TRUE(
              same_pixel(mathlib::color::composite(m, pixel(backdrops, i), pixel(sources, i)), pixel(acc, i)))
              << what;
          ASSERT_TRUE(finite(pixel(acc8, i))) << what << " (8-bit source): "
                                              << same_pixel(Color{}, pixel(acc8, i)).message();
        }
      }
  }
}

TEST(ColorRun, HoldGivesHeldFinite) {
  constexpr float kMax = std::numeric_limits<float>::max();
  const float special[] = {kNaN, -kNaN, kInf, -kInf, kMax, -kMax, std::nextafter(kMax, 0.0f), 0.0f, -0.0f, 1e-45f,
                           -1e-39f, 1.0f, 0.5f, 1e30f, -1e38f};
  Values values(21);
  for (const Width& width : kWidths) {
    for (int round = 0; round < 40; ++round) {
      ColorRun run;
      // Mostly runs without a value past the range, as compositing meets
      // them; every fourth run with the special values spread over it.
      fill(run, values);
      for (std::size_t i = 0; i < kColorRunPixels; ++i) {
        float* channels[] = {run.r, run.g, run.b, run.a};
        for (float* c : channels) {
          if (round % 4 == 0) {
            c[i] = special[(i + values.bits()) % std::size(special)];
          } else if (!std::isfinite(c[i])) {
            c[i] = 0.25f;
          }
        }
      }
      const ColorRun before = run;
      const std::size_t n = round < 2 ? kColorRunPixels : 1 + values.bits() % kColorRunPixels;
      hold_color_run(run, n, width.lanes);
      for (std::size_t i = 0; i < n; ++i) {
        const Color b = pixel(before, i);
        const Color want{mathlib::held_finite(b.r), mathlib::held_finite(b.g), mathlib::held_finite(b.b),
                         mathlib::held_finite(b.a)};
        ASSERT_TRUE(same_pixel(want, pixel(run, i))) << width.name << " round " << round << " pixel " << i;
      }
    }
  }
}

TEST(ColorRun, PackGivesPackColorRgba8) {
  Values values(13);
  for (const Width& width : kWidths) {
    for (int round = 0; round < 50; ++round) {
      ColorRun run;
      fill(run, values);
      const std::size_t n = round == 0 ? kColorRunPixels : 1 + values.bits() % kColorRunPixels;
      std::vector<std::uint32_t> out(n + 1, 0xDEADBEEFu);
      pack_color_run(run, n, out.data(), width.lanes);
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], pack_color_rgba8(pixel(run, i))) << width.name << " " << i;
      EXPECT_EQ(out[n], 0xDEADBEEFu) << "written past the run";
    }
  }
}

}  // namespace
}  // namespace core::model::layer
