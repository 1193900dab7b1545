/*
 * Renders small images with the fixture's device, copies the result into a mappable buffer and
 * compares the bytes with exact expected values. Each test builds its own textures, buffers,
 * shader modules, bind groups and pipeline, and asserts that creation succeeded before it
 * dereferences a result. It then records a render pass and a texture-to-buffer copy in one
 * encoder, submits that through the fixture's queue, and maps the buffer only after the submit.
 * The tests share the flat-colour vertex shader but no GPU objects, because gtest constructs a new
 * fixture for each one. A test with correct pixels can still fail, since the fixture's destructor
 * reports collected validation messages as failures.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/gfx.hpp"
#include "gpu_fixture.hpp"
#include "shaders/copy_texels.frag.spv.h"
#include "shaders/flat_color.frag.spv.h"
#include "shaders/flat_color.vert.spv.h"

namespace gfx {
namespace {

using testing::bytes_of;

// Adds nothing to the fixture; the separate name groups these tests in a suite that can be
// filtered as GpuRender.*.
class GpuRender : public testing::GpuTest {};

// Draws the top-left quadrant of an 8 x 8 target in one colour over a clear
// colour and reads every texel back. Quadrant edges fall on texel edges, so
// coverage is exact; colours are multiples of 1/255, so conversion is exact.
TEST_F(GpuRender, DrawsQuadrantIntoTextureExactly) {
  constexpr std::uint32_t kSize = 8;
  // A row holds only 8 * 4 = 32 bytes of texels, so the remaining 224 bytes of each row are
  // padding that the comparison has to step over.
  constexpr std::uint32_t kRowBytes = 256;  // copies between textures and buffers use 256-byte rows
  // Bytes are in r, g, b, a order, as Rgba8Unorm stores them. These values must stay in step with
  // the floats in `color` and with the clear colour of the pass: 51 / 255 comes back as 51, and
  // 1.0 as 255.
  const std::array<std::uint8_t, 4> kDrawn = {51, 102, 153, 255};
  const std::array<std::uint8_t, 4> kCleared = {0, 0, 255, 255};

  // The pass needs RenderAttachment and the copy after it needs CopySrc; dropping either usage
  // makes the later command invalid.
  auto target = device_.create_texture({"test::target", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                        TextureFormat::Rgba8Unorm,
                                        TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  // gtest evaluates the streamed message only when the assertion fails, so error() is not called
  // on a successful result.
  ASSERT_TRUE(target) << target.error().message;
  auto view = target->create_view();
  ASSERT_TRUE(view);

  // Clip space has y up: x in [-1, 0] and y in [0, 1] is the top-left quadrant.
  // Two triangles, the second drawn through the index buffer's last three indices.
  const std::vector<float> positions = {-1, 0, 0, 0, 0, 1, -1, 1};
  // Corners 0 to 3 run bottom-left, bottom-right, top-right, top-left. The triangles 0, 1, 2 and
  // 0, 2, 3 share the diagonal from corner 0 to corner 2 and together fill the square.
  const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
  const std::vector<float> color = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
  auto vertices = device_.create_buffer_init("test::vertices", bytes_of(positions), BufferUsage::Vertex);
  auto index_buffer = device_.create_buffer_init("test::indices", bytes_of(indices), BufferUsage::Index);
  // Unlike the vertex and index data, the colour arrives through a queue write, so the buffer
  // needs CopyDst. Its 16 bytes are exactly the four floats of `color`. The write is issued before
  // the submit whose draws read it.
  auto uniform = device_.create_buffer({"test::color", 16, BufferUsage::Uniform | BufferUsage::CopyDst});
  ASSERT_TRUE(vertices && index_buffer && uniform);
  ASSERT_TRUE(queue_.write_buffer(*uniform, 0, bytes_of(color)));

  auto vertex_module = device_.create_shader_module({"test::flat_color::vert", flat_color_vert_spv});
  auto fragment_module = device_.create_shader_module({"test::flat_color::frag", flat_color_frag_spv});
  ASSERT_TRUE(vertex_module && fragment_module);
  // Binding 0 is a uniform buffer visible to the fragment stage only. The same layout goes into
  // the pipeline layout and the bind group, and the group's entry has to use the same binding
  // number.
  auto layout = device_.create_bind_group_layout(
      {"test::flat_color::layout", {{0, ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform}}}});
  ASSERT_TRUE(layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::flat_color::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  RenderPipelineDescriptor descriptor;
  descriptor.label = "test::flat_color";
  descriptor.layout = *pipeline_layout;
  // The stride of 8 bytes is one x, y pair of floats, so the eight floats in `positions` make four
  // vertices. The single attribute reads both floats of a pair.
  descriptor.vertex = {*vertex_module, "main", {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}};
  // Back faces culled: both triangles are counter-clockwise, so they must stay.
  descriptor.primitive.cull_mode = CullMode::Back;
  // The colour target format has to equal the format of the texture view attached in the pass.
  // Without a blend state the shader's output replaces the cleared colour, which keeps the
  // expected bytes exact.
  descriptor.fragment = FragmentState{*fragment_module, "main", {{TextureFormat::Rgba8Unorm, std::nullopt, kColorWritesAll}}};
  auto pipeline = device_.create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  auto group = device_.create_bind_group({"test::flat_color::group", *layout, {{0, BufferBinding{*uniform}}}});
  ASSERT_TRUE(group);

  // Eight padded rows of 256 bytes make 2048 bytes. MapRead allows the CPU to read the buffer and
  // CopyDst lets the encoder fill it.
  auto readback = device_.create_buffer(
      {"test::readback", kRowBytes * kSize, BufferUsage::MapRead | BufferUsage::CopyDst});
  ASSERT_TRUE(readback);
  auto encoder = device_.create_command_encoder({"test::encoder"});
  ASSERT_TRUE(encoder);
  {
    // The pass lives in an inner block so that it is over before the encoder records the copy.
    // This test also calls end() itself, while the other tests only let the pass go out of scope.
    RenderPass pass = encoder->begin_render_pass(
        {"test::pass", {{*view, std::nullopt, LoadOp::Clear, StoreOp::Store, {0.0, 0.0, 1.0, 1.0}}}, std::nullopt});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.set_vertex_buffer(0, *vertices);
    pass.set_index_buffer(*index_buffer, IndexFormat::Uint16);
    // The first call uses indices 0, 1, 2. The second starts at index position 3 and so uses 0, 2,
    // 3; if that start were ignored, the upper-left half of the quadrant would keep the clear
    // colour.
    pass.draw_indexed(3);
    pass.draw_indexed(3, 1, 3);
    pass.end();
  }
  // Recorded after the pass in the same encoder, so the copy sees the finished image. The buffer
  // layout is offset 0, 256 bytes per row and 8 rows.
  encoder->copy_texture_to_buffer({*target, 0, {}}, {*readback, {0, kRowBytes, kSize}}, {kSize, kSize, 1});
  ASSERT_TRUE(queue_.submit(encoder->finish()));

  auto bytes = readback->map_read(0, kRowBytes * kSize);
  ASSERT_TRUE(bytes) << bytes.error().message;
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      // Row 0 is the top of the image, so y < 4 matches the positive half of clip-space y. Sixteen
      // of the 64 texels must be drawn, and the other 48 prove that nothing spilled over the
      // quadrant's edges.
      const auto& expected = (x < kSize / 2 && y < kSize / 2) ? kDrawn : kCleared;
      for (std::uint32_t c = 0; c < 4; ++c) {
        // The row offset uses the padded size and the column offset the texel size: channel 1 of
        // texel (3, 2) is at 2 * 256 + 3 * 4 + 1 = 525.
        EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[y * kRowBytes + x * 4 + c]), expected[c])
            << "texel " << x << "," << y << " channel " << c;
      }
    }
  }
  readback->unmap();
}

// A depth attachment with the reversed-depth convention: cleared to 0,
// tested "greater or equal"; the nearer (larger depth) triangle wins.
TEST_F(GpuRender, DepthTestKeepsNearerSurface) {
  constexpr std::uint32_t kSize = 4;
  auto color_target = device_.create_texture({"test::color", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                              TextureFormat::Rgba8Unorm,
                                              TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  // The depth texture is only tested and written inside the pass and never copied, so
  // RenderAttachment is its only usage.
  auto depth_target = device_.create_texture({"test::depth", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                              TextureFormat::Depth32Float, TextureUsage::RenderAttachment});
  ASSERT_TRUE(color_target && depth_target);
  auto color_view = color_target->create_view();
  auto depth_view = depth_target->create_view();
  ASSERT_TRUE(color_view && depth_view);

  auto vertex_module = device_.create_shader_module({"test::vert", flat_color_vert_spv});
  auto fragment_module = device_.create_shader_module({"test::frag", flat_color_frag_spv});
  auto layout = device_.create_bind_group_layout(
      {"test::layout", {{0, ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform}}}});
  ASSERT_TRUE(vertex_module && fragment_module && layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  // Full-screen triangles; depth comes from the viewport's depth range.
  const std::vector<float> positions = {-1, -1, 3, -1, -1, 3};
  // The triangle reaches out to 3 on both axes. Its long edge, x + y = 2, passes through the
  // corner (1, 1), so one triangle covers the whole clip square without an inner edge.
  auto vertices = device_.create_buffer_init("test::vertices", bytes_of(positions), BufferUsage::Vertex);
  ASSERT_TRUE(vertices);
  RenderPipelineDescriptor descriptor;
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*vertex_module, "main", {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}};
  // Depth writes must be on for the second draw to lose. Red passes with 0.75 >= 0 and stores
  // 0.75, then green fails with 0.25 >= 0.75. With writes off the stored depth would stay 0 and
  // green would pass as well.
  descriptor.depth_stencil = DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::GreaterEqual};
  descriptor.fragment = FragmentState{*fragment_module, "main", {{TextureFormat::Rgba8Unorm, std::nullopt, kColorWritesAll}}};
  auto pipeline = device_.create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  struct Layer {
    float depth;
    std::vector<float> color;
  };
  // Near (depth 0.75) red first, then far (0.25) green, which must be hidden.
  const std::vector<Layer> layers = {{0.75f, {1, 0, 0, 1}}, {0.25f, {0, 1, 0, 1}}};
  // Each layer gets its own uniform buffer and bind group, so the colour can change between two
  // draws of one pass. Rewriting a single buffer through the queue could not do that, as both
  // draws run in the same submit.
  std::vector<BindGroup> groups;
  for (const Layer& layer : layers) {
    auto uniform = device_.create_buffer_init("test::color", bytes_of(layer.color), BufferUsage::Uniform);
    ASSERT_TRUE(uniform);
    auto group = device_.create_bind_group({"test::group", *layout, {{0, BufferBinding{*uniform}}}});
    ASSERT_TRUE(group);
    // The local `uniform` handle goes away at the end of the iteration; from then on the draws
    // reach the buffer through the stored group.
    groups.push_back(*group);
  }
  auto readback = device_.create_buffer({"test::readback", 256 * kSize, BufferUsage::MapRead | BufferUsage::CopyDst});
  ASSERT_TRUE(readback);
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(encoder);
  {
    // The colour is cleared to opaque black, so a texel that no triangle reached would read red 0
    // and fail the check for 255.
    RenderPass pass = encoder->begin_render_pass(
        {"test::pass",
         {{*color_view, std::nullopt, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}}},
         RenderPassDepthStencilAttachment{*depth_view, LoadOp::Clear, StoreOp::Store, 0.0f}});
    pass.set_pipeline(*pipeline);
    pass.set_vertex_buffer(0, *vertices);
    for (std::size_t i = 0; i < layers.size(); ++i) {
      // With equal minimum and maximum depth the viewport maps every z to one value: min + z *
      // (max - min) is 0.75 for the first layer and 0.25 for the second. The layers can therefore
      // share one vertex buffer.
      pass.set_viewport(0, 0, kSize, kSize, layers[i].depth, layers[i].depth);
      pass.set_bind_group(0, groups[i]);
      pass.draw(3);
    }
  }
  encoder->copy_texture_to_buffer({*color_target, 0, {}}, {*readback, {0, 256, kSize}}, {kSize, kSize, 1});
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  auto bytes = readback->map_read(0, 256 * kSize);
  ASSERT_TRUE(bytes);
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      const std::byte* texel = bytes->data() + y * 256 + x * 4;
      // Red and green are enough to tell the winner: the near layer gives 255, 0 and the far one
      // would give 0, 255.
      EXPECT_EQ(static_cast<int>(texel[0]), 255) << x << "," << y;
      EXPECT_EQ(static_cast<int>(texel[1]), 0) << x << "," << y;
    }
  }
  readback->unmap();
}

// Four samples per texel, resolved into a single-sample texture: a triangle
// covering everything gives every sample the same colour, so the average is
// exact.
TEST_F(GpuRender, ResolvesMultisampledTarget) {
  constexpr std::uint32_t kSize = 4;
  // The two numbers after the size are one mip level and four samples. This texture is resolved
  // rather than copied, so it needs no CopySrc.
  auto msaa = device_.create_texture({"test::msaa", {kSize, kSize, 1}, 1, 4, TextureDimension::D2,
                                      TextureFormat::Rgba8Unorm, TextureUsage::RenderAttachment});
  // The resolve target is itself an attachment of the pass, hence RenderAttachment, and it is the
  // texture that the readback copies from. It has a single sample but the same size and format as
  // the multisampled one.
  auto resolved = device_.create_texture({"test::resolved", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                          TextureFormat::Rgba8Unorm,
                                          TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  ASSERT_TRUE(msaa) << msaa.error().message;
  ASSERT_TRUE(resolved);
  auto msaa_view = msaa->create_view();
  auto resolved_view = resolved->create_view();
  ASSERT_TRUE(msaa_view && resolved_view);

  auto vertex_module = device_.create_shader_module({"test::vert", flat_color_vert_spv});
  auto fragment_module = device_.create_shader_module({"test::frag", flat_color_frag_spv});
  auto layout = device_.create_bind_group_layout(
      {"test::layout", {{0, ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform}}}});
  ASSERT_TRUE(vertex_module && fragment_module && layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  RenderPipelineDescriptor descriptor;
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*vertex_module, "main", {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}};
  // The pipeline's sample count has to equal that of the attachment it draws into, here 4.
  descriptor.multisample.count = 4;
  descriptor.fragment = FragmentState{*fragment_module, "main", {{TextureFormat::Rgba8Unorm, std::nullopt, kColorWritesAll}}};
  auto pipeline = device_.create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  const std::vector<float> positions = {-1, -1, 3, -1, -1, 3};
  const std::vector<float> color = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
  auto vertices = device_.create_buffer_init("test::vertices", bytes_of(positions), BufferUsage::Vertex);
  auto uniform = device_.create_buffer_init("test::color", bytes_of(color), BufferUsage::Uniform);
  ASSERT_TRUE(vertices && uniform);
  auto group = device_.create_bind_group({"test::group", *layout, {{0, BufferBinding{*uniform}}}});
  auto readback = device_.create_buffer({"test::readback", 256 * kSize, BufferUsage::MapRead | BufferUsage::CopyDst});
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(group && readback && encoder);
  {
    // The second view receives the resolved average when the pass ends, so the samples themselves
    // can be discarded. The clear colour is zero in all channels, which would expose missing
    // coverage: with three of four samples covered, red would average about 38 instead of 51.
    RenderPass pass = encoder->begin_render_pass(
        {"test::pass", {{*msaa_view, *resolved_view, LoadOp::Clear, StoreOp::Discard, {0, 0, 0, 0}}}, std::nullopt});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.set_vertex_buffer(0, *vertices);
    pass.draw(3);
  }
  encoder->copy_texture_to_buffer({*resolved, 0, {}}, {*readback, {0, 256, kSize}}, {kSize, kSize, 1});
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  auto bytes = readback->map_read(0, 256 * kSize);
  ASSERT_TRUE(bytes);
  // These are the numerators of the fractions in `color`, with 1.0 becoming 255; change both
  // together.
  const std::uint8_t expected[4] = {51, 102, 153, 255};
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t x = 0; x < kSize; ++x) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[y * 256 + x * 4 + c]), expected[c]) << x << "," << y;
      }
    }
  }
  readback->unmap();
}

// A sampled texture drawn 1:1: texel (x, y) lands on pixel (x, y), so
// texture rows and framebuffer rows both run top to bottom.
TEST_F(GpuRender, SamplesTextureTexelForTexel) {
  constexpr std::uint32_t kSize = 2;
  // All four texels differ, so a flipped row order, swapped columns or a constant lookup each give
  // a mismatch.
  const std::vector<std::uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255,     // top row: red, green
                                            0, 0, 255, 255, 17, 34, 51, 255};  // bottom: blue, (17, 34, 51)
  // CopyDst is for the queue's upload and TextureBinding for sampling in the fragment shader.
  auto source = device_.create_texture({"test::source", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                        TextureFormat::Rgba8Unorm,
                                        TextureUsage::TextureBinding | TextureUsage::CopyDst});
  auto target = device_.create_texture({"test::target", {kSize, kSize, 1}, 1, 1, TextureDimension::D2,
                                        TextureFormat::Rgba8Unorm,
                                        TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  ASSERT_TRUE(source && target);
  // The source rows are tightly packed at kSize * 4 = 8 bytes each, unlike the 256-byte rows of
  // the copy back. The upload is issued before the submit that samples the texture.
  ASSERT_TRUE(queue_.write_texture({*source, 0, {}}, std::as_bytes(std::span(texels)), {0, kSize * 4, kSize},
                                   {kSize, kSize, 1}));
  auto source_view = source->create_view();
  auto target_view = target->create_view();
  auto sampler = device_.create_sampler({});
  ASSERT_TRUE(source_view && target_view && sampler);

  auto vertex_module = device_.create_shader_module({"test::vert", flat_color_vert_spv});
  auto fragment_module = device_.create_shader_module({"test::copy_texels", copy_texels_frag_spv});
  // The texture is binding 0 and the sampler binding 1; the bind group below has to supply them
  // under the same numbers.
  auto layout = device_.create_bind_group_layout(
      {"test::layout",
       {{0, ShaderStage::Fragment, TextureBindingLayout{TextureSampleType::Float, TextureViewDimension::D2, false}},
        {1, ShaderStage::Fragment, SamplerBindingLayout{SamplerBindingType::Filtering}}}});
  ASSERT_TRUE(vertex_module && fragment_module && layout);
  auto pipeline_layout = device_.create_pipeline_layout({"test::pipeline_layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  RenderPipelineDescriptor descriptor;
  descriptor.layout = *pipeline_layout;
  descriptor.vertex = {*vertex_module, "main", {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}};
  descriptor.fragment = FragmentState{*fragment_module, "main", {{TextureFormat::Rgba8Unorm, std::nullopt, kColorWritesAll}}};
  auto pipeline = device_.create_render_pipeline(descriptor);
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  const std::vector<float> positions = {-1, -1, 3, -1, -1, 3};
  auto vertices = device_.create_buffer_init("test::vertices", bytes_of(positions), BufferUsage::Vertex);
  auto group = device_.create_bind_group({"test::group", *layout, {{0, *source_view}, {1, *sampler}}});
  auto readback = device_.create_buffer({"test::readback", 256 * kSize, BufferUsage::MapRead | BufferUsage::CopyDst});
  auto encoder = device_.create_command_encoder();
  ASSERT_TRUE(vertices && group && readback && encoder);
  {
    // The target is cleared to zero including alpha, while every source texel has alpha 255, so an
    // undrawn pixel cannot pass as a copied one.
    RenderPass pass = encoder->begin_render_pass(
        {"test::pass", {{*target_view, std::nullopt, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 0}}}, std::nullopt});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.set_vertex_buffer(0, *vertices);
    pass.draw(3);
  }
  encoder->copy_texture_to_buffer({*target, 0, {}}, {*readback, {0, 256, kSize}}, {kSize, kSize, 1});
  ASSERT_TRUE(queue_.submit(encoder->finish()));
  auto bytes = readback->map_read(0, 256 * kSize);
  ASSERT_TRUE(bytes);
  for (std::uint32_t y = 0; y < kSize; ++y) {
    for (std::uint32_t i = 0; i < kSize * 4; ++i) {
      // Only the target's rows are padded, so the two offsets differ: byte 4 of row 1 is at 256 +
      // 4 = 260 in the buffer and at 8 + 4 = 12 in `texels`, where the value is 17.
      EXPECT_EQ(static_cast<std::uint8_t>((*bytes)[y * 256 + i]), texels[y * kSize * 4 + i]) << "row " << y << " byte " << i;
    }
  }
  readback->unmap();
}

}  // namespace
}  // namespace gfx
