/*
 * Starts an offscreen GPU context for each test, renders layers into its target and compares the
 * texels with expected colours. SetUp creates the context, make_layer and rect_shape build the
 * input, and render passes it to the ShapeRenderer. expect_frame then reads the target through
 * read_texture. Validation messages gather in a shared list during all of this and are turned into
 * failures in TearDown.
 */
#pragma once

// An offscreen GPU context with the validation layers on, and helpers to
// build layers of shapes and read the rendered frame back. Any validation
// message fails the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx.hpp"
#include "toolkit/core/layer.hpp"
#include "toolkit/draw/layer_painter.hpp"
#include "toolkit/core/theme.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"
#include "toolkit/draw_gpu/shape_renderer.hpp"

namespace toolkit::draw_gpu::testing {

using Rgba = std::array<float, 4>;  // premultiplied, 0..1

// Red sits in the lowest byte and alpha in the highest: 0x80102040 gives 64, 32, 16 and 128, each
// over 255. Nothing is multiplied by alpha here, so the packed colour must already be
// premultiplied.
inline Rgba unpack(std::uint32_t c) {
  return {(c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}

/// `src` over `dst`, the premultiplied blend of the pipelines.
inline Rgba blend(const Rgba& src, const Rgba& dst) {
  Rgba out;
  // Alpha follows the same formula as the colours. A source alpha of 0.4 keeps 0.6 of what lies
  // below.
  for (int i = 0; i < 4; ++i) out[i] = src[i] + dst[i] * (1.0f - src[3]);
  return out;
}

// Alpha is scaled too, which keeps the colour premultiplied when coverage or opacity is applied.
inline Rgba scaled(const Rgba& c, float k) { return {c[0] * k, c[1] * k, c[2] * k, c[3] * k}; }

/// The dark theme's window background, which every frame is cleared to.
inline Rgba background() {
  return unpack(core::Theme::dark().style(core::StyleSpec{1, 0, {}}, core::kNormal).fill);
}

/// The texels of an RGBA8 `texture` made on `ctx`'s device, row by row.
inline std::vector<std::array<std::uint8_t, 4>> read_texture(const GpuContext& ctx, const gfx::Texture& texture) {
  const std::uint32_t w = texture.width();
  const std::uint32_t h = texture.height();
  // Rounds the row size up to a multiple of 256 bytes. A width of 32 needs 128 bytes and gets 256;
  // a width of 64 needs 256 and stays there.
  const std::uint32_t pitch = (w * 4 + 255) / 256 * 256;
  auto buffer = ctx.device.create_buffer(
      {"test::read_back", std::uint64_t{pitch} * h, gfx::BufferUsage::MapRead | gfx::BufferUsage::CopyDst});
  auto encoder = ctx.device.create_command_encoder();
  EXPECT_TRUE(buffer && encoder);
  encoder->copy_texture_to_buffer({texture, 0, {}}, {*buffer, {0, pitch, h}}, {w, h, 1});
  // The copy has to be submitted before the buffer is mapped, or there would be no texels to read.
  EXPECT_TRUE(ctx.queue.submit(encoder->finish()));
  auto bytes = buffer->map_read(0, std::uint64_t{pitch} * h);
  EXPECT_TRUE(bytes);
  std::vector<std::array<std::uint8_t, 4>> out(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Rows start at multiples of the pitch, so the padding after each row is left out of the
        // packed result.
        out[y * w + x][c] = static_cast<std::uint8_t>((*bytes)[std::size_t{y} * pitch + x * 4 + c]);
      }
    }
  }
  buffer->unmap();
  return out;
}

class GpuFrameTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kSize = 32;

  void SetUp() override {
    // The callbacks capture copies of the shared pointers rather than the fixture, so the lists
    // live as long as any callback does.
    auto messages = messages_;
    auto lines = report_;
    GpuStartOptions options;
    options.validation = true;
    options.on_validation_message = [messages](std::string_view m) { messages->emplace_back(m); };
    options.report = [lines](std::string_view l) { lines->emplace_back(l); };
    auto ctx = gpu_start_offscreen(kSize, kSize, gfx::TextureFormat::Rgba8Unorm, options);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use ctx_ without
    // checking it.
    ASSERT_TRUE(ctx) << ctx.error();
    ctx_ = std::make_unique<GpuContext>(std::move(*ctx));
  }

  void TearDown() override {
    // The renderer goes first, while the context it drew with still exists. The messages are read
    // last, so those raised during teardown also count.
    renderer_.reset();
    ctx_.reset();
    for (const std::string& m : *messages_) ADD_FAILURE() << "Vulkan validation: " << m;
  }

  /// A layer whose presented shapes are `shapes`, marked for a full upload.
  static core::Layer make_layer(const std::vector<draw::Shape>& shapes) {
    core::Layer layer("test", nullptr);
    draw::LayerShapes& ls = draw::layer_shapes(layer);
    ls.presented.shapes = shapes;
    // Kept at the same length as the shapes, one identity for each.
    ls.presented.identities.resize(shapes.size());
    ls.upload.dirty.set_full_upload();
    return layer;
  }

  FrameOutcome render(std::vector<core::Layer>& layers) {
    return renderer_->render(*ctx_, FrameInput{layers, nullptr, nullptr, nullptr});
  }

  /// The offscreen target's texels, RGBA8, row by row.
  std::vector<std::array<std::uint8_t, 4>> read_target() { return read_texture(*ctx_, ctx_->offscreen_target); }

  /// Compares every texel with `expected(x, y)` within `tolerance` (of 255).
  template <class F>
  void expect_frame(F expected, int tolerance = 2) {
    const auto texels = read_target();
    const std::uint32_t w = ctx_->offscreen_target.width();
    int failures = 0;
    // Stops once ten mismatches are reported, to keep a wholly wrong frame readable. The count is
    // tested per texel, so the last one can bring it to 13.
    for (std::size_t i = 0; i < texels.size() && failures < 10; ++i) {
      // Turns the index back into a position: with width 32, index 70 is column 6 of row 2. The
      // width comes from the target, so this also works after a resize.
      const Rgba e = expected(static_cast<int>(i % w), static_cast<int>(i / w));
      for (int c = 0; c < 4; ++c) {
        const int want = static_cast<int>(std::lround(std::clamp(e[c], 0.0f, 1.0f) * 255.0f));
        if (std::abs(want - texels[i][c]) > tolerance) {
          ADD_FAILURE() << "texel " << i % w << "," << i / w << " channel " << c << ": got "
                        << int(texels[i][c]) << ", want " << want;
          ++failures;
        }
      }
    }
  }

  std::shared_ptr<std::vector<std::string>> messages_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::string>> report_ = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<GpuContext> ctx_;
  // Made without a context; render passes the context in with each frame.
  std::unique_ptr<ShapeRenderer> renderer_ = std::make_unique<ShapeRenderer>();
};

/// Shape builders.
inline draw::Shape rect_shape(int x, int y, int w, int h, std::uint32_t fill, std::uint8_t radius = 0,
                              std::uint32_t border = 0, std::uint8_t border_width = 0) {
  draw::Shape s;
  s.x = static_cast<std::int16_t>(x);
  s.y = static_cast<std::int16_t>(y);
  s.w = static_cast<std::int16_t>(w);
  s.h = static_cast<std::int16_t>(h);
  s.color_primary = fill;
  s.color_secondary = border;
  // Slot 0 is the corner radius and slot 1 the border width; tests for other shape types overwrite
  // these after the call.
  s.style_geom = {radius, border_width, 0, 0};
  s.type = static_cast<std::uint8_t>(draw::ShapeType::Rect);
  return s;
}

}  // namespace toolkit::draw_gpu::testing
