#pragma once

// The GPU test fixtures of the renderer's tests: the validation-checked device
// of the GPU layer's fixture, with float32-filterable textures when the
// adapter offers them (the environment cube is then rgba32float), and the
// same with the renderer made on it.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "core/render/renderer.hpp"
#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"
#include "mathlib/vec.hpp"
#include "shaders/read_layer_texels.comp.spv.h"
#include "shaders/read_texels.comp.spv.h"

namespace core::render::testing {

class RenderGpuTest : public gfx::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (HasFatalFailure()) return;
    request({});
  }

  /// Replaces the device by one with the same features and `limits` (unset:
  /// WebGPU's defaults within the adapter's).
  void request(std::optional<gfx::Limits> limits) {
    const gfx::Features features = adapter_.features() & gfx::Feature::Float32Filterable;
    auto device = adapter_.request_device(
        {"test::render_device", features, limits.value_or(gfx::testing::limits_within(adapter_.limits()))});
    ASSERT_TRUE(device) << device.error().message;
    device_ = device->first;
    queue_ = device->second;
  }

  template <class T>
  T made(std::expected<T, gfx::Error> result) {
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : T{};
  }

  /// Every texel of a float texture view (any float format), row-major,
  /// read through a compute program (no copy usage needed). Waits.
  std::vector<mathlib::Vec4> read_texels(const gfx::TextureView& view) {
    return read_through(view, gfx::TextureViewDimension::D2, read_texels_comp_spv, 1);
  }

  /// Every texel of every layer of a float 2D-array view, layer by layer,
  /// each row-major. Waits.
  std::vector<mathlib::Vec4> read_layer_texels(const gfx::TextureView& array_view) {
    return read_through(array_view, gfx::TextureViewDimension::D2Array, read_layer_texels_comp_spv,
                        array_view.size().depth_or_array_layers);
  }

 private:
  std::vector<mathlib::Vec4> read_through(const gfx::TextureView& view, gfx::TextureViewDimension dimension,
                                          std::span<const std::uint32_t> spirv, std::uint32_t layers) {
    const gfx::Extent3d size = view.size();
    const std::uint64_t bytes = std::uint64_t{size.width} * size.height * layers * 16;
    const gfx::ShaderStages compute = gfx::ShaderStage::Compute;
    auto layout = made(device_.create_bind_group_layout(
        {"test::read_texels",
         {{0, compute, gfx::TextureBindingLayout{gfx::TextureSampleType::UnfilterableFloat, dimension}},
          {1, compute, gfx::SamplerBindingLayout{gfx::SamplerBindingType::NonFiltering}},
          {2, compute, gfx::BufferBindingLayout{gfx::BufferBindingType::Storage}}}}));
    auto pipeline_layout = made(device_.create_pipeline_layout({"test::read_texels", {layout}}));
    auto module = made(device_.create_shader_module({"test::read_texels", spirv}));
    auto pipeline = made(device_.create_compute_pipeline({"test::read_texels", pipeline_layout, module}));
    auto sampler = made(device_.create_sampler({}));
    auto storage = made(device_.create_buffer(
        {"test::texels", bytes, gfx::BufferUsage::Storage | gfx::BufferUsage::CopySrc}));
    auto group = made(device_.create_bind_group(
        {"test::read_texels", layout, {{0, view}, {1, sampler}, {2, gfx::BufferBinding{storage, 0, 0}}}}));
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    {
      gfx::ComputePass pass = encoder->begin_compute_pass();
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      pass.dispatch_workgroups((size.width + 7) / 8, (size.height + 7) / 8, layers);
      pass.end();
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    const std::vector<std::byte> raw = read_back(storage, bytes);
    std::vector<mathlib::Vec4> texels(std::size_t{size.width} * size.height * layers);
    std::memcpy(texels.data(), raw.data(), bytes);
    return texels;
  }
};

/// The device with the renderer made on it.
class RendererGpuTest : public RenderGpuTest {
 protected:
  void SetUp() override {
    RenderGpuTest::SetUp();
    if (HasFatalFailure()) return;
    auto made_renderer = Renderer::create(device_, queue_);
    ASSERT_TRUE(made_renderer) << made_renderer.error().message;
    renderer_ = std::move(*made_renderer);
  }

  std::optional<Renderer> renderer_;
};

}  // namespace core::render::testing
