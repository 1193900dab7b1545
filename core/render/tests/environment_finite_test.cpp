// An environment prepared from finite samples stays finite: a picture's
// light past a half float's range (up to FLT_MAX, where a file stored an
// infinity) is held to +-65504 where the cube is made, so that its
// coefficients and every texture its processing fills, half floats all but
// the cube, hold no infinity and no NaN.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/environment_gpu.hpp"
#include "ibl_gpu.hpp"
#include "render_gpu_fixture.hpp"

namespace core::render {
namespace {

using mathlib::Vec4;

constexpr float kFloatMax = std::numeric_limits<float>::max();

// A `width` x `height` picture of one value, resampled into an environment.
Environment uniform_picture_environment(std::uint32_t width, std::uint32_t height, Vec4 value,
                                        const IblSettings& settings = {}) {
  const std::vector<Vec4> pixels(std::size_t{width} * height, value);
  return Environment::from_equirect({width, height, pixels}, settings);
}

TEST(EnvironmentFinite, LightPastAHalfIsHeldToTheLargestHalf) {
  struct Row {
    const char* name;
    Vec4 value;
    Vec4 held;
  };
  const Row rows[] = {
      {"largest floats", {kFloatMax, kFloatMax, -kFloatMax, kFloatMax}, {65504, 65504, -65504, 65504}},
      {"largest halves", {65504, 65504, -65504, 1}, {65504, 65504, -65504, 1}},
      {"past a half", {1e6f, 0.5f, -1e6f, 0.25f}, {65504, 0.5f, -65504, 0.25f}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const Environment env = uniform_picture_environment(8, 8, r.value);
    ASSERT_EQ(env.face_width, 2u);
    for (std::size_t i = 0; i < env.cube_texels.size(); ++i)
      ASSERT_EQ(env.cube_texels[i], r.held[static_cast<int>(i % 4)]) << "float " << i;
    // The coefficients are those of the picture of the held values.
    const Environment held = uniform_picture_environment(8, 8, r.held);
    for (std::size_t i = 0; i < env.irradiance_coefficients.size(); ++i) {
      EXPECT_TRUE(std::isfinite(env.irradiance_coefficients[i])) << "coefficient " << i;
      EXPECT_EQ(env.irradiance_coefficients[i], held.irradiance_coefficients[i]) << "coefficient " << i;
    }
  }
}

using GpuEnvironmentFinite = testing::RendererGpuTest;

// The cube is rgba32float where the device filters 32-bit floats; the
// blurred copy, the radiance chain and the prefiltered cube are half floats
// whose passes sum texels in floats.
TEST_F(GpuEnvironmentFinite, ProcessedFromTheLargestFloatsIsFinite) {
  IblSettings settings;
  settings.blur_sigma = 1.0f;
  settings.prefiltered_size = 8;
  settings.sample_count = 8;
  Environment env = uniform_picture_environment(32, 16, {kFloatMax, kFloatMax, -kFloatMax, kFloatMax}, settings);
  ASSERT_EQ(env.face_width, 4u);
  const EnvironmentGpu gpu = testing::process_on_gpu(device_, queue_, *renderer_, env);
  ASSERT_TRUE(env.processed);
  ASSERT_TRUE(gpu.blurred);

  const auto expect_finite = [&](const gfx::Texture& cube, std::uint32_t mip, const std::string& what) {
    const std::vector<Vec4> texels = read_layer_texels(testing::array_view(cube, mip));
    ASSERT_FALSE(texels.empty()) << what;
    std::size_t not_finite = 0;
    for (const Vec4& t : texels)
      for (int c = 0; c < 4; ++c) not_finite += std::isfinite(t[c]) ? 0 : 1;
    EXPECT_EQ(not_finite, 0u) << what;
  };
  expect_finite(gpu.environment_cubemap, 0, "cube");
  expect_finite(gpu.blurred->texture, 0, "blurred copy");
  for (std::uint32_t i = 0; i < gpu.downsampled_radiance.mip_level_count(); ++i)
    expect_finite(gpu.downsampled_radiance, i, "radiance level " + std::to_string(i));
  for (std::uint32_t i = 0; i < gpu.prefiltered_cubemap.mip_level_count(); ++i)
    expect_finite(gpu.prefiltered_cubemap, i, "prefiltered level " + std::to_string(i));
}

}  // namespace
}  // namespace core::render
