// The environment's GPU resources: what `EnvironmentGpu::create` makes for
// an environment's face size and settings, which passes `process` records,
// the texel format on devices with and without float32 filtering, and an
// environment without texels. The values the passes compute are checked
// against the CPU reference in ibl_test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/render/environment.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/renderer.hpp"
#include "gfx/gfx.hpp"
#include "ibl_gpu.hpp"
#include "ibl_reference.hpp"
#include "render_gpu_fixture.hpp"

namespace core::render {
namespace {

using mathlib::Vec4;

// An environment of face size n whose texels are all `value`.
Environment uniform_environment(std::uint32_t n, Vec4 value, const IblSettings& settings) {
  Environment env;
  env.face_width = env.face_height = n;
  env.settings = settings;
  env.cube_texels = reference::CubeLevel::filled(n, value).texels;
  return env;
}

class GpuEnvironmentResources : public testing::RendererGpuTest {
 protected:
  // Makes and processes `env`, returning the labels of the recorded passes.
  std::vector<std::string> process(Environment& env, std::optional<EnvironmentGpu>& out) {
    auto made = EnvironmentGpu::create(env, device_, queue_);
    EXPECT_TRUE(made) << made.error().message;
    if (!made) return {};
    out = std::move(*made);
    std::vector<std::string> passes;
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    EXPECT_TRUE(out->process(env, *renderer_, device_, *encoder,
                             [&](std::string_view label) { passes.emplace_back(label); }));
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    EXPECT_TRUE(device_.poll(true));
    return passes;
  }
};

TEST_F(GpuEnvironmentResources, TexturesAndPassesFollowTheFaceSizeAndSettings) {
  struct Row {
    const char* name;
    std::uint32_t face;
    IblSettings settings;
    bool blurred;
    std::uint32_t radiance_size;
    std::uint32_t radiance_levels;
    std::uint32_t prefiltered_levels;
  };
  // Small prefiltered cubes and few samples keep the processing quick; the
  // level counts are the point here.
  const Row rows[] = {
      // Faces of 512: a 256 radiance chain of 8 levels, 256 down to 2 x 2.
      {"face 512, no blur", 512, {std::nullopt, 16, 4, 0.0f}, false, 256, 8, 4},
      // Faces of 100: the chain's floor of 64, 6 levels.
      {"face 100, blur 5", 100, {std::nullopt, 16, 4, 5.0f}, true, 64, 6, 4},
      // A single prefiltered level, the copy at roughness 0.
      {"one prefiltered level", 8, {1u, 16, 4, 1.0f}, true, 64, 6, 1},
      // The program's prefiltered size without a level count: 8 levels.
      {"prefiltered 256", 4, {std::nullopt, 256, 1, 0.0f}, false, 64, 6, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Environment env = uniform_environment(r.face, {0.5f, 1.0f, 2.0f, 1.0f}, r.settings);
    std::optional<EnvironmentGpu> gpu;
    const std::vector<std::string> passes = process(env, gpu);
    ASSERT_TRUE(gpu);
    EXPECT_TRUE(env.processed);
    EXPECT_EQ(gpu->environment_cubemap.width(), r.face);
    EXPECT_EQ(gpu->environment_cubemap.size().depth_or_array_layers, 6u);
    EXPECT_EQ(gpu->blurred.has_value(), r.blurred);
    EXPECT_EQ(gpu->downsampled_size, r.radiance_size);
    EXPECT_EQ(gpu->downsampled_radiance.width(), r.radiance_size);
    EXPECT_EQ(gpu->downsampled_radiance.mip_level_count(), r.radiance_levels);
    EXPECT_EQ(gpu->downsampled_mip_views.size(), r.radiance_levels);
    EXPECT_EQ(gpu->downsampled_mip_source_views.size(), r.radiance_levels);
    // The last level of the chain is 2 x 2.
    EXPECT_EQ(gpu->downsampled_mip_views.back().size().width, 2u);
    EXPECT_EQ(gpu->prefiltered_cubemap.width(), r.settings.prefiltered_size);
    EXPECT_EQ(gpu->prefiltered_cubemap.mip_level_count(), r.prefiltered_levels);
    EXPECT_EQ(gpu->prefiltered_mip_storage_views.size(), r.prefiltered_levels);

    std::vector<std::string> expected;
    if (r.blurred) expected.push_back("ibl::blur_environment_pass");
    for (std::uint32_t i = 0; i < r.radiance_levels; ++i)
      expected.push_back("ibl::downsample_mip" + std::to_string(i) + "_pass");
    for (std::uint32_t m = 0; m < r.prefiltered_levels; ++m)
      expected.push_back("ibl::roughness_mip" + std::to_string(m) + "_pass");
    EXPECT_EQ(passes, expected);
  }
}

TEST_F(GpuEnvironmentResources, ProcessingIsFramedByTwoLines) {
  Environment env = Environment::make_default();
  env.settings.prefiltered_size = 8;
  env.settings.sample_count = 2;
  std::optional<EnvironmentGpu> gpu;
  ::testing::internal::CaptureStdout();
  process(env, gpu);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "[IBL] Processing environment (one-shot)...\n[IBL] Processing complete.\n");
  EXPECT_TRUE(env.processed);
}

TEST_F(GpuEnvironmentResources, CubeTexelsKeepFullFloatsOrBecomeClampedHalves) {
  // 1e6 does not fit a half float: without float32 filtering the cube is
  // rgba16float and holds the largest finite half; with it, rgba32float
  // holds the value itself.
  IblSettings settings{std::nullopt, 8, 2, 0.0f};
  for (const bool with_f32 : {false, true}) {
    SCOPED_TRACE(with_f32 ? "float32-filterable" : "no float32-filterable");
    const gfx::Features features = with_f32 ? (adapter_.features() & gfx::Feature::Float32Filterable) : gfx::Features{};
    if (with_f32 && !features.contains(gfx::Feature::Float32Filterable)) continue;
    auto device = adapter_.request_device({"test::device", features, gfx::testing::limits_within(adapter_.limits())});
    ASSERT_TRUE(device) << device.error().message;
    device_ = device->first;
    queue_ = device->second;

    Environment env = uniform_environment(2, {1e6f, 1.0f, -1e6f, 0.25f}, settings);
    auto gpu = EnvironmentGpu::create(env, device_, queue_);
    ASSERT_TRUE(gpu) << gpu.error().message;
    EXPECT_EQ(gpu->environment_cubemap.format(),
              with_f32 ? gfx::TextureFormat::Rgba32Float : gfx::TextureFormat::Rgba16Float);
    const std::vector<Vec4> texels = read_layer_texels(testing::array_view(gpu->environment_cubemap, 0));
    ASSERT_EQ(texels.size(), 24u);
    const Vec4 expected = with_f32 ? Vec4{1e6f, 1.0f, -1e6f, 0.25f} : Vec4{65504.0f, 1.0f, -65504.0f, 0.25f};
    for (const Vec4& t : texels) EXPECT_EQ(t, expected);
  }
}

TEST_F(GpuEnvironmentResources, EnvironmentWithoutTexelsGetsABlackCube) {
  // An image too small to resample leaves no cube; its resources are a
  // black 1 x 1 cube that processes like any other.
  const std::vector<Vec4> image(9, Vec4{3, 3, 3, 1});
  Environment env = Environment::from_equirect({3, 3, image});
  ASSERT_EQ(env.face_width, 0u);
  env.settings = {std::nullopt, 8, 2, 1.0f};
  std::optional<EnvironmentGpu> gpu;
  process(env, gpu);
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(env.processed);
  EXPECT_EQ(gpu->environment_cubemap.width(), 1u);
  for (const Vec4& t : read_layer_texels(testing::array_view(gpu->environment_cubemap, 0)))
    EXPECT_EQ(t, (Vec4{0, 0, 0, 0}));
}

}  // namespace
}  // namespace core::render
