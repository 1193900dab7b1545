/*
 * Runs compute shaders on the GPU and compares their output exactly with values worked out on the
 * CPU, then checks that malformed shaders and bind groups are refused. Each GPU test follows the
 * same path: create resources, describe them in a layout, build the pipeline and bind group from
 * that layout, record a pass, submit it and read the result back. The shaders are compiled in as
 * SPIR-V word arrays from generated headers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"
#include "shaders/fill_layers.comp.spv.h"
#include "shaders/scale_values.comp.spv.h"

namespace gfx {
namespace {

using testing::bytes_of;

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class GpuCompute : public testing::GpuTest {};

// Each output must equal input * factor + offset in whole numbers, so the comparison needs no
// tolerance.
TEST_F(GpuCompute, ScalesValuesExactly) {
  // 100 values: two workgroups of 64, the second partly idle.
  constexpr std::uint32_t kCount = 100;
  std::vector<std::uint32_t> input(kCount);
  // The largest input is 99 * 99 = 9801, and 9801 * 3 + 7 = 29410, far from overflowing 32 bits.
  for (std::uint32_t i = 0; i < kCount; ++i) input[i] = i * i;
  const std::vector<std::uint32_t> params = {3, 7, kCount, 0};  // factor, offset, count, padding

  auto uniform = device_.create_buffer_init("test::params", bytes_of(params), BufferUsage::Uniform);
  auto in = device_.create_buffer({"test::in", kCount * 4, BufferUsage::Storage | BufferUsage::CopyDst});
  // Has 16 bytes more than the 400 the values need. These four extra words show whether the shader
  // writes past its bound range.
  auto out = device_.create_buffer({"test::out", kCount * 4 + 16, BufferUsage::Storage | BufferUsage::CopySrc});
  ASSERT_TRUE(uniform && in && out);
  ASSERT_TRUE(queue_.write_buffer(*in, 0, bytes_of(input)));

  auto module = device_.create_shader_module({"test::scale_values", scale_values_comp_spv});
  ASSERT_TRUE(module) << module.error().message;
  auto layout = device_.create_bind_group_layout(
      {"test::scale_values::layout",
       {{0, ShaderStage::Compute, BufferBindingLayout{BufferBindingType::Uniform}},
        {1, ShaderStage::Compute, BufferBindingLayout{BufferBindingType::ReadOnlyStorage}},
        {2, ShaderStage::Compute, BufferBindingLayout{BufferBindingType::Storage}}}});
  ASSERT_TRUE(layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::scale_values::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  auto pipeline = device_.create_compute_pipeline({"test::scale_values", *pipeline_layout, *module, "main"});
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  // Binding numbers must match the layout above. The output is bound with an explicit size of 400
  // bytes, which leaves the four extra words outside the shader's reach.
  auto group = device_.create_bind_group({"test::scale_values::group",
                                          *layout,
                                          {{0, BufferBinding{*uniform}},
                                           {1, BufferBinding{*in}},
                                           {2, BufferBinding{*out, 0, kCount * 4}}}});
  ASSERT_TRUE(group) << group.error().message;

  auto encoder = device_.create_command_encoder({"test::encoder"});
  ASSERT_TRUE(encoder);
  {
    // The inner block ends the pass's lifetime before the encoder is finished.
    ComputePass pass = encoder->begin_compute_pass();
    pass.set_bind_group(0, *group);  // before the pipeline: bound at dispatch
    pass.set_pipeline(*pipeline);
    // Two groups of 64 make 128 invocations for 100 values, so the last 28 have no element to work
    // on. The count in the parameters tells the shader where to stop.
    pass.dispatch_workgroups(2);
  }
  ASSERT_TRUE(queue_.submit(encoder->finish()));

  // Reads all 416 bytes, the extra words included, which makes 104 values.
  std::vector<std::byte> bytes = read_back(*out, kCount * 4 + 16);
  std::vector<std::uint32_t> result(bytes.size() / 4);
  // Copying the bytes avoids reading them through a pointer of another type.
  std::memcpy(result.data(), bytes.data(), bytes.size());
  // Element 10, for example, holds 100 going in and must come out as 100 * 3 + 7 = 307.
  for (std::uint32_t i = 0; i < kCount; ++i) EXPECT_EQ(result[i], i * i * 3 + 7) << "element " << i;
  // Beyond the bound range the buffer keeps its initial zeros.
  for (std::uint32_t i = kCount; i < result.size(); ++i) EXPECT_EQ(result[i], 0u) << "element " << i;
}

// A write-only storage texture seen as a 2D array (the six faces of a cube
// texture). Half-float bit patterns are the known encodings of the values.
TEST_F(GpuCompute, WritesStorageTextureLayers) {
  constexpr std::uint32_t kSize = 4;
  constexpr std::uint32_t kLayers = 6;
  auto texture = device_.create_texture({"test::faces", {kSize, kSize, kLayers}, 1, 1, TextureDimension::D2,
                                         TextureFormat::Rgba16Float,
                                         TextureUsage::StorageBinding | TextureUsage::CopySrc |
                                             TextureUsage::TextureBinding});
  ASSERT_TRUE(texture) << texture.error().message;
  TextureViewDescriptor array_view;
  // Presents the six layers to the shader as one array. The dimension has to agree with the one
  // declared in the bind group layout.
  array_view.dimension = TextureViewDimension::D2Array;
  auto view = texture->create_view(array_view);
  ASSERT_TRUE(view);
  auto module = device_.create_shader_module({"test::fill_layers", fill_layers_comp_spv});
  auto layout = device_.create_bind_group_layout(
      {"test::fill_layers::layout",
       {{0, ShaderStage::Compute,
         StorageTextureBindingLayout{StorageTextureAccess::WriteOnly, TextureFormat::Rgba16Float,
                                     TextureViewDimension::D2Array}}}});
  ASSERT_TRUE(module && layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::fill_layers::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  auto pipeline = device_.create_compute_pipeline({"test::fill_layers", *pipeline_layout, *module, "main"});
  auto group = device_.create_bind_group({"test::fill_layers::group", *layout, {{0, *view}}});
  ASSERT_TRUE(pipeline && group);

  // A texel is four half floats, 8 bytes, so a row of four needs only 32. Rows are padded to 256
  // because WebGPU requires that alignment for texture-to-buffer copies.
  constexpr std::uint32_t kRowBytes = 256;
  // 256 bytes * 4 rows * 6 layers = 6144 bytes.
  auto readback = device_.create_buffer(
      {"test::readback", kRowBytes * kSize * kLayers, BufferUsage::MapRead | BufferUsage::CopyDst});
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(readback && encoder);
  {
    ComputePass pass = encoder->begin_compute_pass();
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    // Six groups along z, as many as there are layers, while a single group in x and y has to
    // cover a whole 4 by 4 face for the checks below to pass.
    pass.dispatch_workgroups(1, 1, kLayers);
  }
  // With four rows of 256 bytes per layer, each layer starts 1024 bytes after the one before.
  encoder->copy_texture_to_buffer({*texture, 0, {}}, {*readback, {0, kRowBytes, kSize}}, {kSize, kSize, kLayers});
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  auto bytes = readback->map_read(0, kRowBytes * kSize * kLayers);
  ASSERT_TRUE(bytes);

  // IEEE half-precision encodings of 0, 1, 2, 3, 4, 5 and of 0.5.
  const std::uint16_t kHalf[] = {0x0000, 0x3C00, 0x4000, 0x4200, 0x4400, 0x4500};
  // A half float stores its exponent with a bias of 15 above ten mantissa bits. 0.5 is 2 to the
  // power -1, so the exponent field is 14, and 14 shifted left by ten is 0x3800.
  const std::uint16_t kHalfOfOneHalf = 0x3800;
  for (std::uint32_t layer = 0; layer < kLayers; ++layer) {
    for (std::uint32_t y = 0; y < kSize; ++y) {
      for (std::uint32_t x = 0; x < kSize; ++x) {
        std::uint16_t texel[4];
        // For layer 2, y 1, x 3 the offset is (2 * 4 + 1) * 256 + 3 * 8 = 2328.
        std::memcpy(texel, bytes->data() + (layer * kSize + y) * kRowBytes + x * 8, 8);
        // The channels hold x, y and layer in turn, so swapped axes or a write to the wrong layer
        // show up as a mismatch. The table needs six entries because the layer runs up to 5.
        EXPECT_EQ(texel[0], kHalf[x]) << x << "," << y << "," << layer;
        EXPECT_EQ(texel[1], kHalf[y]) << x << "," << y << "," << layer;
        EXPECT_EQ(texel[2], kHalf[layer]) << x << "," << y << "," << layer;
        EXPECT_EQ(texel[3], kHalfOfOneHalf) << x << "," << y << "," << layer;
      }
    }
  }
  // The mapped view in `bytes` must not be read after this, so it comes after the last comparison.
  readback->unmap();
}

TEST_F(GpuCompute, RejectsMalformedShadersAndMismatchedBindGroups) {
  // Longer than SPIR-V's five-word header, so length alone doesn't give it away; the first word
  // isn't the SPIR-V magic number.
  const std::vector<std::uint32_t> not_spirv = {1, 2, 3, 4, 5, 6};
  auto module = device_.create_shader_module({"test::bad", not_spirv});
  ASSERT_FALSE(module);
  EXPECT_EQ(module.error().kind, ErrorKind::InvalidValue);

  // The layout wants exactly one storage buffer at binding 0, and each case below breaks a
  // different part of that.
  auto layout = device_.create_bind_group_layout(
      {"test::layout", {{0, ShaderStage::Compute, BufferBindingLayout{BufferBindingType::Storage}}}});
  ASSERT_TRUE(layout);
  auto sampler = device_.create_sampler({});
  ASSERT_TRUE(sampler);
  // Only 16 bytes long, so the last case, 16 bytes from offset 8, would end at 24 and run past the
  // buffer.
  auto buffer = device_.create_buffer({"test::buffer", 16, BufferUsage::Storage});
  ASSERT_TRUE(buffer);

  struct Case {
    const char* name;
    std::vector<BindGroupEntry> entries;
  };
  const std::vector<Case> cases = {
      {"wrong kind", {{0, *sampler}}},
      {"missing entry", {}},
      {"unknown binding", {{1, BufferBinding{*buffer}}}},
      {"range outside", {{0, BufferBinding{*buffer, 8, 16}}}},
  };
  for (const Case& c : cases) {
    // The layout is valid and shared by all cases, so a refusal can only come from the entries.
    auto group = device_.create_bind_group({"test::group", *layout, c.entries});
    ASSERT_FALSE(group) << c.name;
    EXPECT_EQ(group.error().kind, ErrorKind::InvalidValue) << c.name;
  }
}

}  // namespace
}  // namespace gfx
