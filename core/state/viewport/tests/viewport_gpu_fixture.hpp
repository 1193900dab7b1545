/*
 * Gives a test its own device and queue, then helps it make GPU objects, push pending work through
 * and look at integer textures on the CPU. SetUp must succeed first, since the helpers and the
 * context share the handles it stores. Textures are read by a compute pass that writes their
 * texels to a storage buffer, which is then read back.
 */
#pragma once

// The GPU fixture of the viewport tests: the validation-checked device of
// the GPU layer's fixture (with float32-filterable textures when offered),
// a toolkit GPU context over it, and read-back of textures made without
// copy usage.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "gfx/gfx.hpp"
#include "gfx/tests/gpu_fixture.hpp"
#include "shaders/read_uint_texels.comp.spv.h"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace core::state::viewport::testing {

class ViewportGpuTest : public gfx::testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    // A fatal failure inside the base SetUp returns only from that function, so it has to be
    // checked here before the adapter is used.
    if (HasFatalFailure()) return;
    // The mask keeps the feature only if the adapter offers it, because requesting a missing
    // feature makes device creation fail.
    const gfx::Features features = adapter_.features() & gfx::Feature::Float32Filterable;
    auto device = adapter_.request_device({"test::viewport_device", features,
                                           gfx::testing::limits_within(adapter_.limits())});
    ASSERT_TRUE(device) << device.error().message;
    device_ = device->first;
    queue_ = device->second;
    ctx_.device = device_;
    ctx_.queue = queue_;
    ctx_.surface_config.format = gfx::TextureFormat::Bgra8Unorm;
  }

  // Unwraps a creation result. A failure is recorded but does not stop the test, since gtest's
  // fatal assertions need a function returning void; the caller then gets a default-made T.
  template <class T>
  T made(std::expected<T, gfx::Error> result) {
    EXPECT_TRUE(result) << result.error().message;
    return result ? std::move(*result) : T{};
  }

  /// Submits an empty command buffer (the queue writes go with it) and
  /// waits for the device.
  void flush() {
    auto encoder = device_.create_command_encoder();
    ASSERT_TRUE(encoder);
    ASSERT_TRUE(queue_.submit(encoder->finish()));
    ASSERT_TRUE(device_.poll(true));
  }

  /// Every texel of an unsigned-integer texture view, row-major. Waits.
  std::vector<std::array<std::uint32_t, 4>> read_uint_texels(const gfx::TextureView& view) {
    const gfx::Extent3d size = view.size();
    // Four 32-bit channels make 16 bytes a texel, the size of one array element in the result: an
    // 8 x 4 view takes 512 bytes. Widening first keeps the product out of 32-bit arithmetic.
    const std::uint64_t bytes = std::uint64_t{size.width} * size.height * 16;
    const gfx::ShaderStages compute = gfx::ShaderStage::Compute;
    auto layout = made(device_.create_bind_group_layout(
        {"test::read_uint_texels",
         {{0, compute, gfx::TextureBindingLayout{gfx::TextureSampleType::Uint}},
          {1, compute, gfx::BufferBindingLayout{gfx::BufferBindingType::Storage}}}}));
    auto pipeline_layout = made(device_.create_pipeline_layout({"test::read_uint_texels", {layout}}));
    auto module = made(device_.create_shader_module({"test::read_uint_texels", read_uint_texels_comp_spv}));
    auto pipeline = made(device_.create_compute_pipeline({"test::read_uint_texels", pipeline_layout, module}));
    auto storage = made(device_.create_buffer(
        {"test::texels", bytes, gfx::BufferUsage::Storage | gfx::BufferUsage::CopySrc}));
    auto group = made(device_.create_bind_group(
        {"test::read_uint_texels", layout, {{0, view}, {1, gfx::BufferBinding{storage, 0, 0}}}}));
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    {
      gfx::ComputePass pass = encoder->begin_compute_pass();
      pass.set_pipeline(pipeline);
      pass.set_bind_group(0, group);
      // Rounds up so that a partial block of 8 at the right or bottom edge still gets a group: a
      // width of 12 gives (12 + 7) / 8 = 2.
      pass.dispatch_workgroups((size.width + 7) / 8, (size.height + 7) / 8);
      pass.end();
    }
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    const std::vector<std::byte> raw = read_back(storage, bytes);
    std::vector<std::array<std::uint32_t, 4>> texels(std::size_t{size.width} * size.height);
    std::memcpy(texels.data(), raw.data(), bytes);
    return texels;
  }

  toolkit::draw_gpu::GpuContext ctx_;
};

}  // namespace core::state::viewport::testing
