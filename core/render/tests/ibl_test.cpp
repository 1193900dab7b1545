// The image-based-lighting programs on the device against the same
// computations on the CPU (ibl_reference), one program at a time on small
// cubes and then the whole processing of the studio environment; and the
// parameter values the processing gives each pass.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/render/environment.hpp"
#include "core/render/environment_gpu.hpp"
#include "core/render/ibl_passes.hpp"
#include "core/render/renderer.hpp"
#include "ibl_gpu.hpp"
#include "ibl_reference.hpp"
#include "render_gpu_fixture.hpp"
#include "tools/make_assets/assets.hpp"

namespace core::render {
namespace {

using reference::CubeChain;
using reference::CubeLevel;
using mathlib::Vec3;
using mathlib::Vec4;

TEST(IblParams, ValuesOfEachPass) {
  // Face 512: a 256 radiance chain of 8 levels (256 .. 2), its last level
  // 2 x 2 (one workgroup per face).
  EXPECT_EQ(downsampled_face_size(512), 256u);
  EXPECT_EQ(ibl_mip_count(256), 8u);
  EXPECT_EQ(downsample_params(256, 7).face_size, 2u);
  EXPECT_EQ(ibl_mip_count(512), 9u);
  // Face 100: the chain's floor of 64, 6 levels.
  EXPECT_EQ(downsampled_face_size(100), 64u);
  EXPECT_EQ(ibl_mip_count(64), 6u);
  EXPECT_EQ(downsample_params(64, 9).face_size, 1u);

  const IblSettings defaults;
  ASSERT_EQ(prefiltered_mip_count(defaults), 8u);
  const RoughnessParams first = roughness_params(0, 8, defaults, 64);
  EXPECT_EQ(first.roughness, 0.0f);
  EXPECT_EQ(first.use_direct_write, 1u);
  EXPECT_EQ(first.face_size, 256.0f);
  EXPECT_EQ(first.source_size, 64.0f);
  EXPECT_EQ(first.sample_count, 512u);
  const RoughnessParams last = roughness_params(7, 8, defaults, 64);
  EXPECT_EQ(last.roughness, 1.0f);
  EXPECT_EQ(last.use_direct_write, 0u);
  EXPECT_EQ(last.face_size, 2.0f);
  IblSettings one_level;
  one_level.prefiltered_mip_count = 1;
  EXPECT_EQ(prefiltered_mip_count(one_level), 1u);
  EXPECT_EQ(roughness_params(0, 1, one_level, 64).roughness, 0.0f);

  struct Row {
    float sigma;
    std::int32_t radius;
  };
  for (const Row& r : {Row{5.0f, 10}, Row{0.3f, 1}, Row{0.0f, 0}, Row{-2.0f, 0},
                       Row{std::numeric_limits<float>::quiet_NaN(), 0},
                       Row{1e20f, std::numeric_limits<std::int32_t>::max()}}) {
    const BlurParams p = blur_params(512, r.sigma);
    EXPECT_EQ(p.kernel_radius, r.radius) << r.sigma;
    EXPECT_EQ(p.face_size, 512u);
  }
}

// ---------------------------------------------------------------- programs on small cubes

// Radiance that changes from texel to texel, positive, up to about 4.
CubeLevel random_level(std::uint32_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(0.0f, 4.0f);
  CubeLevel level = CubeLevel::filled(size, {});
  for (float& t : level.texels) t = value(rng);
  return level;
}

// Radiance that changes smoothly with direction.
CubeLevel smooth_level(std::uint32_t size) {
  CubeLevel level = CubeLevel::filled(size, {});
  for (std::uint32_t f = 0; f < 6; ++f)
    for (std::uint32_t y = 0; y < size; ++y)
      for (std::uint32_t x = 0; x < size; ++x) {
        const Vec3 d = mathlib::normalize_or_zero(reference::texel_direction(f, x, y, size));
        level.set(f, x, y, {1.5f + d.x, 1.5f + d.y * d.x, 1.5f + d.z, 1.0f + 0.5f * d.y});
      }
  return level;
}

// Every texel within `tol` x the expected value + 1e-3. The GPU stores
// half floats (about 1e-3 relative) and filters in single precision; the
// differences add up along the radiance chain.
void expect_level_near(const CubeLevel& gpu, const CubeLevel& cpu, float tol, const char* what) {
  ASSERT_EQ(gpu.size, cpu.size) << what;
  int reported = 0;
  for (std::uint32_t f = 0; f < 6; ++f)
    for (std::uint32_t y = 0; y < gpu.size; ++y)
      for (std::uint32_t x = 0; x < gpu.size; ++x) {
        const Vec4 g = gpu.at(f, x, y), c = cpu.at(f, x, y);
        for (int ch = 0; ch < 4; ++ch) {
          const float allowed = 1e-3f + tol * std::abs(c[ch]);
          if (std::abs(g[ch] - c[ch]) > allowed && reported++ < 8) {
            ADD_FAILURE() << what << ": face " << f << " texel " << x << "," << y << " channel " << ch << ": GPU "
                          << g[ch] << ", CPU " << c[ch];
          }
        }
      }
}

class GpuIbl : public testing::RendererGpuTest {
 protected:
  gfx::TextureFormat source_format() const {
    return device_.features().contains(gfx::Feature::Float32Filterable) ? gfx::TextureFormat::Rgba32Float
                                                                       : gfx::TextureFormat::Rgba16Float;
  }

  // A sampled cube holding `chain`.
  gfx::Texture source(const CubeChain& chain) {
    gfx::Texture t = testing::make_cube_texture(device_, "test::source", chain[0].size,
                                                static_cast<std::uint32_t>(chain.size()), source_format(),
                                                gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopyDst);
    for (std::uint32_t i = 0; i < chain.size(); ++i) testing::upload_cube_level(queue_, t, i, chain[i]);
    return t;
  }

  // Runs `program` from all levels of `source` into a new face_size cube and
  // reads it back.
  CubeLevel run(const CubeComputeProgram& program, const gfx::Texture& source_cube, std::span<const std::byte> params,
                std::uint32_t face_size) {
    gfx::Texture dest = testing::make_cube_texture(
        device_, "test::dest", face_size, 1, gfx::TextureFormat::Rgba16Float,
        gfx::TextureUsage::StorageBinding | gfx::TextureUsage::TextureBinding | gfx::TextureUsage::CopySrc);
    const gfx::TextureView source_view = testing::cube_view(source_cube, 0, source_cube.mip_level_count());
    const gfx::TextureView dest_view = testing::array_view(dest, 0);
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    const CubePass pass{&program, &renderer_->env_sampler, &source_view, &dest_view, params, face_size};
    EXPECT_TRUE(record_cube_pass(device_, *encoder, pass, downsample_pass_labels(0)));
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    return testing::read_cube_level(device_, queue_, dest, 0);
  }

  // Level `mip` of a cube texture of any float format, read through a
  // compute program (the environment's textures have no copy usage).
  CubeLevel read_level(const gfx::Texture& cube, std::uint32_t mip) {
    const std::vector<Vec4> texels = read_layer_texels(testing::array_view(cube, mip));
    CubeLevel level = CubeLevel::filled(std::max(cube.width() >> mip, 1u), {});
    std::memcpy(level.texels.data(), texels.data(), level.texels.size() * sizeof(float));
    return level;
  }
};

TEST_F(GpuIbl, DownsampleAveragesFourSolidAngleWeightedPoints) {
  struct Row {
    const char* name;
    CubeLevel source;
    std::uint32_t face_size;
    float tol;
  };
  const Row rows[] = {
      // Texel-to-texel noise checks the four points and their weights, at
      // the edges too, where the filter reaches into the next faces.
      {"noise, 16 to 8", random_level(16, 1), 8, 4e-3f},
      {"smooth, 32 to 16", smooth_level(32), 16, 4e-3f},
      {"constant", CubeLevel::filled(8, {2.0f, 0.5f, 1.0f, 1.0f}), 4, 1e-3f},
      // The first level of a small environment's chain is larger than the
      // environment (the chain never goes below 64).
      {"smooth, 8 up to 16", smooth_level(8), 16, 1e-2f},
  };
  for (const Row& r : rows) {
    const DownsampleParams p{r.face_size};
    const CubeLevel gpu = run(renderer_->downsample, source({r.source}), params_bytes(p), r.face_size);
    expect_level_near(gpu, reference::downsample(r.source, r.face_size), r.tol, r.name);
  }
}

TEST_F(GpuIbl, BlurWeighsTheNeighbourhoodByAGaussian) {
  struct Row {
    const char* name;
    CubeLevel source;
    BlurParams params;
    float tol;
  };
  const Row rows[] = {
      {"noise, radius 2", random_level(8, 2), blur_params(8, 1.0f), 4e-3f},
      {"smooth, radius 3", smooth_level(16), blur_params(16, 1.5f), 4e-3f},
      // Radius 0 copies each texel.
      {"radius 0", random_level(8, 3), BlurParams{8, 0, 1.0f, 0}, 1e-3f},
  };
  for (const Row& r : rows) {
    const CubeLevel gpu = run(renderer_->blur, source({r.source}), params_bytes(r.params), r.params.face_size);
    expect_level_near(gpu, reference::blur(r.source, r.params), r.tol, r.name);
  }
}

TEST_F(GpuIbl, PrefilterIntegratesTheGgxLobe) {
  // A 16-texel radiance chain of four levels; every level its own content so
  // that a wrong level shows.
  CubeChain chain;
  for (std::uint32_t size = 16, seed = 10; size >= 2; size /= 2, ++seed) chain.push_back(random_level(size, seed));
  const gfx::Texture cube = source(chain);
  struct Row {
    const char* name;
    RoughnessParams params;
    float tol;
  };
  const Row rows[] = {
      // Roughness 0 copies level 0 at the texel's direction, with or without
      // the direct write (the lobe collapses onto N and the level stays 0).
      {"copy", {0, 64, 0.0f, 1, 16.0f, 16.0f, 0, 0}, 1e-3f},
      {"roughness 0 sampled", {0, 64, 0.0f, 0, 16.0f, 16.0f, 0, 0}, 1e-3f},
      {"roughness 0.5", {0, 64, 0.5f, 0, 8.0f, 16.0f, 0, 0}, 1e-2f},
      {"roughness 1", {0, 32, 1.0f, 0, 4.0f, 16.0f, 0, 0}, 1e-2f},
  };
  for (const Row& r : rows) {
    const auto size = static_cast<std::uint32_t>(r.params.face_size);
    const CubeLevel gpu = run(renderer_->roughness, cube, params_bytes(r.params), size);
    expect_level_near(gpu, reference::prefilter(chain, r.params), r.tol, r.name);
  }
}

// ---------------------------------------------------------------- the whole processing

TEST_F(GpuIbl, StudioEnvironmentThroughEveryPass) {
  // The built-in studio environment at 256 x 128 (faces of 32), with
  // settings small enough for a test: a 2-texel blur, a 16-texel prefiltered
  // cube of 4 levels at 32 samples. Made and processed as the frame's GPU
  // preparation does.
  const scene_ir::scene::IrTexture image = tools::make_assets::make_studio_environment(256);
  IblSettings settings;
  settings.blur_sigma = 1.0f;
  settings.prefiltered_size = 16;
  settings.sample_count = 32;
  Environment env = Environment::from_equirect({image.width, image.height, image.pixels}, settings);
  ASSERT_EQ(env.face_width, 32u);

  const EnvironmentGpu gpu = testing::process_on_gpu(device_, queue_, *renderer_, env);
  EXPECT_TRUE(env.processed);
  const reference::ProcessedEnvironment cpu = reference::process_environment(env);
  ASSERT_TRUE(gpu.blurred);
  expect_level_near(read_level(gpu.blurred->texture, 0), cpu.blurred, 4e-3f, "blurred");
  ASSERT_EQ(gpu.downsampled_radiance.mip_level_count(), cpu.downsampled.size());
  for (std::uint32_t i = 0; i < cpu.downsampled.size(); ++i) {
    expect_level_near(read_level(gpu.downsampled_radiance, i), cpu.downsampled[i], 1e-2f,
                      ("downsampled level " + std::to_string(i)).c_str());
  }
  ASSERT_EQ(gpu.prefiltered_cubemap.mip_level_count(), cpu.prefiltered.size());
  for (std::uint32_t i = 0; i < cpu.prefiltered.size(); ++i) {
    expect_level_near(read_level(gpu.prefiltered_cubemap, i), cpu.prefiltered[i], 1e-2f,
                      ("prefiltered level " + std::to_string(i)).c_str());
  }
}

}  // namespace
}  // namespace core::render
