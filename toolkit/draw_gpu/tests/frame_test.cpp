/*
 * Renders small scenes offscreen and compares the frames with colours computed on the CPU. A
 * typical test builds layers with make_layer, adds draw events or clip records to their
 * LayerShapes, calls render and then expect_frame; some also compare last_draws to see how shapes
 * were grouped into draws. Expected colours are premultiplied, and shapes with soft edges or
 * partial opacity are blended over the window background. The remaining tests cover start-up
 * reports, resizing, releasing resources and texture creation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/draw/painter.hpp"
#include "toolkit/draw_gpu/resource_database_gpu.hpp"
#include "toolkit/draw_gpu/texture_resource.hpp"

namespace toolkit::draw_gpu {
namespace {

using testing::background;
using testing::blend;
using testing::rect_shape;
using testing::Rgba;
using testing::scaled;
using testing::unpack;

// Coverage of the edge at signed distance d, sampled at a pixel centre:
// 1 from half a pixel inside, 0 from half a pixel outside.
float edge_coverage(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Signed distance from a point, given relative to the box centre, to the outline: negative inside,
// positive outside. hx and hy are half extents and r is the corner radius. With hx 12, hy 9 and r
// 7, the point (11.5, 0.5) gives qx 6.5 and qy -1.5, so d = 6.5 - 7 = -0.5 and full coverage. The
// corner pixel (11.5, 8.5) gives 9.19 - 7 = 2.19, so no coverage.
float rounded_box_distance(float px, float py, float hx, float hy, float r) {
  const float qx = std::abs(px) - hx + r;
  const float qy = std::abs(py) - hy + r;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  // The first term matters where both q values are negative, deep inside the box; there hypot
  // gives 0 and the larger q supplies the distance.
  return std::min(std::max(qx, qy), 0.0f) + outside - r;
}

using GpuFrame = testing::GpuFrameTest;

TEST_F(GpuFrame, StartUpReportsBackendAdapterAndBufferLimits) {
  // Fatal, since the lines below index the list. Five entries also keep back() apart from the four
  // checked by position.
  ASSERT_GE(report_->size(), 5u);
  EXPECT_EQ((*report_)[0], "Initializing GPU with backends: Vulkan");
  // rfind with position 0 can match at the start alone, so this is a prefix test that leaves the
  // adapter's name open.
  EXPECT_EQ((*report_)[1].rfind("GPU: ", 0), 0u);
  EXPECT_EQ((*report_)[2].rfind("Driver: ", 0), 0u);
  EXPECT_EQ((*report_)[3], "Backend: Vulkan");
  EXPECT_EQ(report_->back().rfind("GPU buffer limits: allocation ", 0), 0u);
  EXPECT_EQ(ctx_->viewport.window_width, kSize);
  EXPECT_EQ(ctx_->empty_buffer.length, 1u);
}

TEST_F(GpuFrame, EmptyFrameIsClearedToWindowBackground) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({}));
  EXPECT_EQ(render(layers), FrameOutcome::Rendered);
  // Tolerance 0: the clear must give the exact bytes, even though the layer contributes no draw.
  expect_frame([](int, int) { return background(); }, 0);
  EXPECT_TRUE(renderer_->last_draws().empty());
}

// Shapes whose every pixel is computed on the CPU from the edge distances.
TEST_F(GpuFrame, ShapesMatchCpuCoverage) {
  struct Case {
    const char* name;
    draw::Shape shape;
    // A plain function pointer, so the lambdas assigned to it must not capture anything.
    Rgba (*expected)(const draw::Shape&, float x, float y);  // colour at pixel centre, before blending
  };
  auto rect_colour = [](const draw::Shape& s, float x, float y) {
    const float hx = s.w / 2.0f;
    const float hy = s.h / 2.0f;
    // style_geom[0] is the corner radius. The pixel is moved so that the box centre becomes the
    // origin.
    const float d = rounded_box_distance(x - (s.x + hx), y - (s.y + hy), hx, hy, s.style_geom[0]);
    const Rgba fill = unpack(s.color_primary);
    const Rgba border = unpack(s.color_secondary);
    const float bw = s.style_geom[1];
    // Border weight rises from 0 to 1 over one pixel around the inner border edge: for width 2,
    // from d = -2.5 to d = -1.5. Width 0 has to be a separate case, because d + 0.5 alone would
    // put border colour on the outer pixels.
    const float b = bw > 0 ? std::clamp(d + bw + 0.5f, 0.0f, 1.0f) : 0.0f;
    // The border goes over the fill first, and the outer edge then fades both together.
    return scaled(blend(scaled(border, b), fill), edge_coverage(d));
  };
  draw::Shape line;
  line.x = 3;
  line.y = 20;
  line.w = 28;  // end x
  line.h = 6;   // end y
  line.color_primary = draw::rgba(255, 255, 255, 255);
  // For a line the first style value is its width; the CPU version below takes half of it, 1.5.
  line.style_geom = {3, 0, 0, 0};
  line.type = static_cast<std::uint8_t>(draw::ShapeType::Line);
  draw::Shape circle = rect_shape(6, 5, 20, 20, draw::rgba(40, 80, 160, 255), 0, draw::rgba(255, 255, 0, 255), 0);
  // Replaces the style set by rect_shape: the border is 3 pixels wide, and the radius of 10 comes
  // from the 20 pixel box, not from the first slot.
  circle.style_geom = {0, 3, 0, 0};
  circle.type = static_cast<std::uint8_t>(draw::ShapeType::Circle);

  const std::vector<Case> cases = {
      {"rounded rectangle", rect_shape(3, 5, 24, 18, draw::rgba(200, 100, 50, 255), 7), rect_colour},
      {"bordered rectangle",
       rect_shape(4, 4, 22, 20, draw::rgba(20, 120, 220, 255), 5, draw::rgba(250, 250, 250, 255), 2), rect_colour},
      {"translucent fill", rect_shape(0, 0, 32, 16, draw::rgba(64, 32, 16, 128), 0), rect_colour},
      {"line", line,
       [](const draw::Shape& s, float x, float y) {
         // Width 3 (odd): end points at pixel centres.
         const float ax = s.x + 0.5f, ay = s.y + 0.5f, bx = s.w + 0.5f, by = s.h + 0.5f;
         const float dx = bx - ax, dy = by - ay;
         // Projects the pixel onto the segment and clamps to its ends, so pixels beyond an end
         // measure to the end point and the caps come out round.
         const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
         const float d = std::hypot(x - (ax + dx * t), y - (ay + dy * t)) - 1.5f;
         return scaled(unpack(s.color_primary), edge_coverage(d));
       }},
      {"circle", circle,
       [](const draw::Shape& s, float x, float y) {
         const float d = std::hypot(x - (s.x + 10.0f), y - (s.y + 10.0f)) - 10.0f;
         // The same one pixel ramp as for rectangles, with border width 3: weight 0 at d = -3.5
         // and 1 at d = -2.5.
         const float b = std::clamp(d + 3.0f + 0.5f, 0.0f, 1.0f);
         return scaled(blend(scaled(unpack(s.color_secondary), b), unpack(s.color_primary)), edge_coverage(d));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<core::Layer> layers;
    // One shape per frame, so a mismatch belongs to the case named in the trace.
    layers.push_back(make_layer({c.shape}));
    ASSERT_EQ(render(layers), FrameOutcome::Rendered);
    // The extra 0.5 samples at the pixel centre, where edge_coverage expects its distance to be
    // measured.
    expect_frame([&](int x, int y) { return blend(c.expected(c.shape, x + 0.5f, y + 0.5f), background()); });
  }
}

TEST_F(GpuFrame, OpacityAndClipRectanglesScaleCoverage) {
  draw::Shape s = rect_shape(0, 0, 32, 32, draw::rgba(255, 0, 0, 255));
  s.opacity = 102;  // 0.4
  // Bit 1 selects record 1 of the page chosen by clip_bank; bit 0 is clear, so record 0 must have
  // no effect.
  s.clip_bitmask = 0b10;
  s.clip_bank = 0;
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({s}));
  draw::LayerShapes& ls = draw::layer_shapes(layers[0]);
  ls.clip_pages.resize(1);
  ls.clip_pages[0].in_use = true;
  ls.clip_pages[0].dirty = true;
  // Record 0 would hide everything but is not in the mask.
  ls.clip_pages[0].records[0] = {0, 0, 0, 0, 0, 0, 0, 0};
  // Record 1: x 8..24, y 4..20, a fade of 4 px on the left edge.
  ls.clip_pages[0].records[1] = {8, 4, 16, 16, 0, 4, 0, 0};
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    const float px = x + 0.5f;
    const float py = y + 0.5f;
    float k = 0.0f;
    // At x = 9 the centre is 9.5, so k = 1.5 / 4 = 0.375 and the red left after opacity is 0.15.
    // The clip edges are whole numbers and centres end in .5, so no centre falls exactly on an
    // edge.
    if (px >= 8 && px <= 24 && py >= 4 && py <= 20) k = std::clamp((px - 8.0f) / 4.0f, 0.0f, 1.0f);
    return blend(scaled(Rgba{1, 0, 0, 1}, 0.4f * k), background());
  });
}

// A test atlas source: a text atlas of 8 x 8 texels holding x * 32 + y, and
// empty icon atlases.
class PatternAtlas : public GlyphAtlasSource {
 public:
  PatternAtlas() {
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) texels_[y * 8 + x] = static_cast<std::uint8_t>(x * 32 + y);
  }
  // Keeps the dimension so that the test can tell the renderer passed its limits on; 0 means no
  // call has come yet.
  void apply_limits(std::uint32_t max_dim, std::uint64_t) override { applied_ = max_dim; }
  // Index 0 is the text atlas; other indices get an empty image.
  AtlasImage image(std::size_t atlas) const override {
    if (atlas != 0) return {};
    return {8, 8, texels_};
  }
  // The pattern is fixed after construction, so there are no changed regions to report.
  std::vector<AtlasRegion> take_changes(std::size_t) override { return {}; }
  std::uint32_t applied_ = 0;
  std::array<std::uint8_t, 64> texels_{};
};

TEST_F(GpuFrame, GlyphTintsAtlasCoverage) {
  PatternAtlas atlas;
  // Set before the first render, so that the frame is drawn from this pattern.
  renderer_->resources().set_atlas_source(&atlas);
  draw::Shape glyph;
  glyph.x = 10;
  glyph.y = 12;
  glyph.w = 6;
  glyph.h = 5;
  // Position in the atlas of the glyph's top left texel. With a 6 x 5 box the glyph reads columns
  // 2 to 7 and rows 1 to 5, which stay inside the 8 x 8 atlas.
  glyph.glyph_u = 2;
  glyph.glyph_v = 1;
  glyph.color_primary = draw::rgba(255, 255, 255, 255);
  glyph.type = static_cast<std::uint8_t>(draw::ShapeType::Glyph);
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({glyph}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_GT(atlas.applied_, 0u);
  expect_frame([](int x, int y) {
    if (x < 10 || x >= 16 || y < 12 || y >= 17) return background();
    // Pixel (10, 12) reads texel (2, 1), which holds 65, so v = 0.255. The glyph is opaque white,
    // so coverage becomes all four premultiplied channels.
    const float v = ((x - 10 + 2) * 32 + (y - 12 + 1)) / 255.0f;
    return blend(Rgba{v, v, v, v}, background());
  }, 1);
}

// Returns a texture's bind group from its draw callback (a kind-0 event).
class TextureCallback : public draw::DrawCallback {
 public:
  explicit TextureCallback(std::optional<gfx::BindGroup> group) : group_(std::move(group)) {}
  // Copies the group but not prepared_, so a clone starts out as not prepared.
  std::unique_ptr<draw::DrawCallback> clone_box() const override { return std::make_unique<TextureCallback>(group_); }
  // Records that prepare was reached with a command encoder at hand; the test reads the flag after
  // the frame.
  void prepare(draw::DrawPrepareContext& ctx, const draw::Shape&) override { prepared_ = ctx.encoder != nullptr; }
  // Hands the group back through the context. With an empty optional the event has no texture, and
  // nothing is drawn for it.
  void draw(draw::DrawContext& ctx, std::uint64_t) override { ctx.texture = group_; }
  std::optional<gfx::BindGroup> group_;
  bool prepared_ = false;
};

TEST_F(GpuFrame, TextureEventCompositesTexelsOverItsBox) {
  // 4 x 2 texels, each covering 4 x 4 pixels of a 16 x 8 box at (8, 8).
  std::vector<std::byte> pixels;
  // Red climbs by 30 per texel while green falls by 30, so each of the eight texels has its own
  // colour and a flipped or shifted image would fail.
  for (int i = 0; i < 8; ++i) {
    for (int c : {i * 30, 255 - i * 30, 100, 255}) pixels.push_back(std::byte(c));
  }
  auto texture = TextureResource::create(*ctx_, pixels, 4, 2);
  ASSERT_TRUE(texture) << texture.error();
  EXPECT_EQ(texture->format, gfx::TextureFormat::Rgba8Unorm);
  draw::Shape placeholder = rect_shape(8, 8, 16, 8, draw::rgba(255, 255, 255, 255));
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({placeholder}));
  draw::LayerShapes& ls = draw::layer_shapes(layers[0]);
  auto callback = std::make_unique<TextureCallback>(texture->bind_group);
  // Ownership moves into the event list below, so this raw pointer is good while the layer holds
  // the event.
  TextureCallback* seen = callback.get();
  // The shape at index 0 gives the box; its white fill must not appear in the frame.
  ls.presented.draw_events.push_back({0, std::move(callback), 0});
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_TRUE(seen->prepared_);
  // The last two numbers of a record are the first shape index and the number of shapes.
  EXPECT_EQ(renderer_->last_draws(),
            (std::vector<DrawRecord>{{DrawRecord::Kind::Texture, layers[0].id(), 0, 1}}));
  expect_frame([](int x, int y) {
    if (x < 8 || x >= 24 || y < 8 || y >= 16) return background();
    // Integer division finds the texel. Pixel (17, 13) gives row 5 / 4 = 1 and column 9 / 4 = 2,
    // so i = 6 with red 180 and green 75.
    const int i = (y - 8) / 4 * 4 + (x - 8) / 4;
    return Rgba{i * 30 / 255.0f, (255 - i * 30) / 255.0f, 100 / 255.0f, 1.0f};
  }, 1);
}

// A kind-1 event: the texture's red channel tints the glyph placeholder's
// colour.
TEST_F(GpuFrame, TintedTextureEventTintsTheRedChannel) {
  std::vector<std::byte> pixels;
  for (int i = 0; i < 4; ++i) {
    // Green 7 and blue 9 are there to be ignored: if they reached the frame, the tint would be
    // wrong.
    for (int c : {i * 85, 7, 9, 255}) pixels.push_back(std::byte(c));
  }
  auto texture = TextureResource::create(*ctx_, pixels, 4, 1);
  ASSERT_TRUE(texture) << texture.error();
  draw::Shape placeholder;
  placeholder.x = 0;
  placeholder.y = 0;
  placeholder.w = 32;
  placeholder.h = 8;
  placeholder.color_primary = draw::rgba(255, 128, 0, 255);
  placeholder.type = static_cast<std::uint8_t>(draw::ShapeType::Glyph);
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({placeholder}));
  draw::layer_shapes(layers[0]).presented.draw_events.push_back(
      {1, std::make_unique<TextureCallback>(texture->bind_group), 0});
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    if (y >= 8) return background();
    // Four texels over 32 pixels are 8 pixels each. At x = 20 the texel is 2, so r = 170 / 255 =
    // 0.667; it scales the orange and also serves as alpha.
    const float r = (x / 8) * 85 / 255.0f;
    return blend(Rgba{r, r * 128 / 255.0f, 0, r}, background());
  }, 1);
}

TEST_F(GpuFrame, DrawEventsSplitShapeRunsAndSkipTheirPlaceholders) {
  std::vector<draw::Shape> shapes;
  // Eight squares side by side, so each shape index i owns columns 4i to 4i + 3 and a skipped one
  // leaves a visible gap.
  for (int i = 0; i < 8; ++i) shapes.push_back(rect_shape(i * 4, 0, 4, 4, draw::rgba(0, 255, 0, 255)));
  std::vector<core::Layer> layers;
  layers.push_back(make_layer(shapes));
  draw::LayerShapes& ls = draw::layer_shapes(layers[0]);
  // Two adjacent events without a texture: nothing is drawn for them.
  ls.presented.draw_events.push_back({0, std::make_unique<TextureCallback>(std::nullopt), 4});
  ls.presented.draw_events.push_back({0, std::make_unique<TextureCallback>(std::nullopt), 5});
  // Overlay shapes follow the presented ones, so this gets index 8 and can join the run of 6 and
  // 7.
  ls.overlay.shapes.push_back(rect_shape(0, 28, 4, 4, draw::rgba(0, 0, 255, 255)));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  const std::uint64_t id = layers[0].id();
  // Shapes 0 to 3 form one run. Placeholders 4 and 5 break it, and the second run starts at 6 and
  // holds 6, 7 and the overlay's 8.
  EXPECT_EQ(renderer_->last_draws(), (std::vector<DrawRecord>{{DrawRecord::Kind::Shapes, id, 0, 4},
                                                              {DrawRecord::Kind::Shapes, id, 6, 3}}));
  expect_frame([](int x, int y) {
    if (y < 4 && (x < 16 || x >= 24)) return Rgba{0, 1, 0, 1};
    if (y >= 28 && x < 4) return Rgba{0, 0, 1, 1};
    return background();
  }, 0);
}

// One colour channel of a fully saturated hue in 0..1. The offset shifts the same curve: 1 for
// red, 2/3 for green, 1/3 for blue. At h = 0 red gets |0 - 3| - 1 = 2, clamped to 1, while green
// and blue both get |1| - 1 = 0, which is pure red.
float hue_channel(float h, float offset) {
  const float k = std::abs(std::fmod(h + offset, 1.0f) * 6.0f - 3.0f) - 1.0f;
  return std::clamp(k, 0.0f, 1.0f);
}

TEST_F(GpuFrame, HueBarChartRunsThroughTheHues) {
  draw::Shape chart = rect_shape(0, 0, 32, 32, draw::rgba(255, 0, 0, 255));
  chart.type = static_cast<std::uint8_t>(draw::ShapeType::CustomPipeline);
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({chart}));
  draw::layer_shapes(layers[0]).presented.draw_events.push_back(
      {2, std::make_unique<draw::ChartSelectorCallback>(8), 0});  // hue, horizontal
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_EQ(renderer_->last_draws(),
            (std::vector<DrawRecord>{{DrawRecord::Kind::Chart, layers[0].id(), 0, 1}}));
  expect_frame([](int x, int) {
    const float h = (x + 0.5f) / 32.0f;
    return Rgba{hue_channel(h, 1.0f), hue_channel(h, 2.0f / 3.0f), hue_channel(h, 1.0f / 3.0f), 1.0f};
  });
}

// Layers draw bottom first, each with its own shape storage; a layer that
// goes away takes its storage with it.
TEST_F(GpuFrame, LayersDrawInOrderWithTheirOwnStorage) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({rect_shape(0, 0, 20, 20, draw::rgba(255, 0, 0, 255))}));
  // An empty layer between the others must leave no record in last_draws.
  layers.push_back(make_layer({}));
  layers.push_back(make_layer({rect_shape(10, 10, 22, 22, draw::rgba(0, 0, 255, 255))}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_EQ(renderer_->last_draws(), (std::vector<DrawRecord>{{DrawRecord::Kind::Shapes, layers[0].id(), 0, 1},
                                                              {DrawRecord::Kind::Shapes, layers[2].id(), 0, 1}}));
  expect_frame([](int x, int y) {
    // Tested before red, because the squares overlap in columns and rows 10 to 19 and the later
    // layer wins there.
    if (x >= 10 && y >= 10) return Rgba{0, 0, 1, 1};
    if (x < 20 && y < 20) return Rgba{1, 0, 0, 1};
    return background();
  }, 0);
  // The blue layer moves from index 2 to 1 and is not marked for upload again by the test. Its
  // square must stay in place while the red one disappears.
  layers.erase(layers.begin());
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) { return x >= 10 && y >= 10 ? Rgba{0, 0, 1, 1} : background(); }, 0);
}

TEST_F(GpuFrame, ResizeMovesDrawingToTheNewSizeAndIgnoresZero) {
  // A zero width rejects the whole call: the height of 600 must not be taken over either.
  ctx_->resize(0, 600);
  EXPECT_EQ(ctx_->last_width, kSize);
  EXPECT_EQ(ctx_->surface_config.height, kSize);
  ctx_->resize(64, 16);
  EXPECT_EQ(ctx_->last_width, 64u);
  EXPECT_EQ(ctx_->last_height, 16u);
  EXPECT_EQ(ctx_->offscreen_target.width(), 64u);
  std::vector<core::Layer> layers;
  // Lies wholly to the right of the old 32 pixel width, so it can appear only if the target and
  // the viewport both follow the new size.
  layers.push_back(make_layer({rect_shape(48, 8, 16, 8, draw::rgba(255, 255, 255, 255))}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) { return x >= 48 && y >= 8 ? Rgba{1, 1, 1, 1} : background(); }, 0);
}

TEST_F(GpuFrame, ReleasedResourcesComeBackOnTheNextFrame) {
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({rect_shape(2, 2, 10, 10, draw::rgba(255, 0, 255, 255))}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  // Takes the layers as well, because each must be marked for a full upload once its stored shapes
  // are gone. The next render then restores them without help from the test.
  renderer_->release_gpu_resources(layers);
  EXPECT_TRUE(draw::layer_shapes(layers[0]).upload.dirty.full_upload());
  EXPECT_EQ(renderer_->resources().glyph_bind_group(), nullptr);
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    return x >= 2 && x < 12 && y >= 2 && y < 12 ? Rgba{1, 0, 1, 1} : background();
  }, 0);
}

TEST_F(GpuFrame, TexturePixelsShorterThanTheImageAreRefused) {
  // One byte short of 4 x 4 texels of 4 bytes, the nearest size that must be refused.
  std::vector<std::byte> pixels(4 * 4 * 4 - 1);
  auto texture = TextureResource::create(*ctx_, pixels, 4, 4);
  ASSERT_FALSE(texture);
  EXPECT_EQ(texture.error(), "Texture pixels hold 63 bytes, expected 64");
  // Exactly 4 bytes for one texel is enough, so the limit itself is accepted.
  auto single = TextureResource::create(*ctx_, std::vector<std::byte>(4), 1, 1);
  EXPECT_TRUE(single);
}

TEST_F(GpuFrame, TextureFollowsTheSurfaceEncoding) {
  const gfx::TextureFormat surface = ctx_->surface_config.format;
  // Changes just the recorded format, not the target. The texture copies whether the surface is
  // sRGB but keeps RGBA byte order even for a BGRA surface.
  ctx_->surface_config.format = gfx::TextureFormat::Bgra8UnormSrgb;
  auto srgb = TextureResource::create(*ctx_, std::vector<std::byte>(4), 1, 1);
  // Put back before the fatal check, which may leave the test early, and because the second
  // texture needs the linear format.
  ctx_->surface_config.format = surface;
  ASSERT_TRUE(srgb) << srgb.error();
  EXPECT_EQ(srgb->format, gfx::TextureFormat::Rgba8UnormSrgb);
  auto linear = TextureResource::create(*ctx_, std::vector<std::byte>(4), 1, 1);
  ASSERT_TRUE(linear);
  EXPECT_EQ(linear->format, gfx::TextureFormat::Rgba8Unorm);
}

}  // namespace
}  // namespace toolkit::draw_gpu
