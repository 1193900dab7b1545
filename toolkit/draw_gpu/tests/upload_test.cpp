#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gpu_frame_fixture.hpp"
#include "toolkit/draw_gpu/layer_gpu_storage.hpp"
#include "toolkit/draw_gpu/resource_database_gpu.hpp"

namespace toolkit::draw_gpu {
namespace {

using testing::background;
using testing::rect_shape;
using testing::Rgba;

using GpuShapeUpload = testing::GpuFrameTest;

TEST_F(GpuShapeUpload, BuffersGrowByTheCapacityRule) {
  struct Case {
    const char* name;
    std::size_t shapes;
    std::size_t clip_pages;
    std::optional<std::uint64_t> shape_capacity;
    std::uint64_t clip_capacity;
    bool bind_group;
  };
  const std::vector<Case> cases = {
      {"never drawn", 0, 0, std::nullopt, 32, false},
      {"one shape", 1, 0, 1, 32, true},
      {"three shapes", 3, 0, 4, 32, true},
      {"two clip pages", 1, 2, 1, 64, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::Layer layer = make_layer(std::vector<draw::Shape>(c.shapes, rect_shape(0, 0, 1, 1, 0)));
    draw::LayerShapes& shapes = draw::layer_shapes(layer);
    shapes.clip_pages.resize(c.clip_pages);
    for (draw::ClipPage& page : shapes.clip_pages) page.in_use = page.dirty = true;
    LayerGpuStorage storage;
    auto encoder = ctx_->device.create_command_encoder();
    ASSERT_TRUE(encoder);
    upload_shapes(shapes, storage, *ctx_, *encoder);
    ctx_->staging->finish();
    ASSERT_TRUE(ctx_->queue.submit(encoder->finish()));
    ctx_->staging->recall();
    EXPECT_TRUE(storage.layout.is_valid());
    ASSERT_TRUE(storage.clip_buffer);
    EXPECT_EQ(storage.clip_buffer->capacity, c.clip_capacity);
    EXPECT_EQ(storage.clip_buffer->buffer.size(), c.clip_capacity * 16);
    EXPECT_EQ(storage.shape_buffer ? std::optional(storage.shape_buffer->capacity) : std::nullopt, c.shape_capacity);
    if (storage.shape_buffer) {
      EXPECT_EQ(storage.shape_buffer->buffer.size(), *c.shape_capacity * 40);
    }
    EXPECT_EQ(storage.bind_group.is_valid(), c.bind_group);
    // A never-drawn layer keeps its marks for the upload that has shapes.
    EXPECT_EQ(shapes.upload.dirty.full_upload(), c.shapes == 0);
  }
}

// Only marked shapes are written: a changed but unmarked shape keeps its old
// colour on the GPU, which shows that the upload wrote ranges, not the array.
TEST_F(GpuShapeUpload, DirtyRangesWriteOnlyMarkedShapes) {
  const std::uint32_t green = draw::rgba(0, 255, 0, 255);
  const std::uint32_t red = draw::rgba(255, 0, 0, 255);
  std::vector<draw::Shape> row;
  for (int i = 0; i < 8; ++i) row.push_back(rect_shape(i * 4, 0, 4, 4, green));
  std::vector<core::Layer> layers;
  layers.push_back(make_layer(row));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);

  draw::LayerShapes& shapes = draw::layer_shapes(layers[0]);
  shapes.presented.shapes[2].color_primary = red;
  shapes.presented.shapes[5].color_primary = red;
  shapes.upload.dirty.mark(2);
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    if (y >= 4) return background();
    return x / 4 == 2 ? Rgba{1, 0, 0, 1} : Rgba{0, 1, 0, 1};
  }, 0);

  // Half of the shapes dirty: one whole write, which also brings shape 5.
  for (std::uint32_t i : {0u, 1u, 3u, 7u}) shapes.upload.dirty.mark(i);
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    if (y >= 4) return background();
    return x / 4 == 2 || x / 4 == 5 ? Rgba{1, 0, 0, 1} : Rgba{0, 1, 0, 1};
  }, 0);
}

// An atlas whose text atlas grows and changes in regions.
class ChangingAtlas : public GlyphAtlasSource {
 public:
  explicit ChangingAtlas(std::size_t index = 0) : index_(index) {}
  void apply_limits(std::uint32_t, std::uint64_t) override {}
  AtlasImage image(std::size_t atlas) const override {
    if (atlas != index_) return {};
    return {width, height, texels};
  }
  std::vector<AtlasRegion> take_changes(std::size_t atlas) override {
    if (atlas != index_) return {};
    return std::exchange(changes, {});
  }
  std::size_t index_;
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(16, 255);
  std::vector<AtlasRegion> changes;
};

TEST_F(GpuShapeUpload, AtlasRegionsAndGrowthReachTheTexture) {
  ChangingAtlas atlas;
  renderer_->resources().set_atlas_source(&atlas);
  draw::Shape glyph;
  glyph.w = 8;
  glyph.h = 8;
  glyph.color_primary = draw::rgba(255, 255, 255, 255);
  glyph.type = static_cast<std::uint8_t>(draw::ShapeType::Glyph);
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({glyph}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  const gfx::BindGroup* first_group = renderer_->resources().glyph_bind_group();
  ASSERT_NE(first_group, nullptr);
  const auto first_object = first_group->object();

  // Texel (1, 2) changes and is reported: written in place, same bind group.
  atlas.texels[2 * 4 + 1] = 0;
  atlas.changes = {{1, 2, 1, 1}};
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_EQ(renderer_->resources().glyph_bind_group()->object(), first_object);
  expect_frame([](int x, int y) {
    if (x >= 4 || y >= 4 || (x == 1 && y == 2)) return background();
    return Rgba{1, 1, 1, 1};
  }, 0);

  // The atlas grows to 8 x 8: a new texture, uploaded whole, a new bind group.
  atlas.width = atlas.height = 8;
  atlas.texels.assign(64, 0);
  atlas.texels[7 * 8 + 6] = 255;
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  EXPECT_NE(renderer_->resources().glyph_bind_group()->object(), first_object);
  expect_frame([](int x, int y) { return x == 6 && y == 7 ? Rgba{1, 1, 1, 1} : background(); }, 0);
}

// An icon atlas that grows keeps its earlier texels through a copy on the
// GPU; only the reported region of the new glyph is uploaded.
TEST_F(GpuShapeUpload, GrownIconAtlasKeepsEarlierGlyphs) {
  ChangingAtlas atlas(1);
  renderer_->resources().set_atlas_source(&atlas);
  draw::Shape glyph;
  glyph.w = 8;
  glyph.h = 8;
  glyph.atlas_index = 1;
  glyph.color_primary = draw::rgba(255, 255, 255, 255);
  glyph.type = static_cast<std::uint8_t>(draw::ShapeType::Glyph);
  std::vector<core::Layer> layers;
  layers.push_back(make_layer({glyph}));
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);  // 4 x 4, all 255

  // Grown to 4 x 8: the source's copy of the old texels is zeroed to show
  // they are not uploaded again; only rows 4..7 (the new glyph) are.
  atlas.height = 8;
  atlas.texels.assign(32, 0);
  for (int i = 16; i < 32; i += 2) atlas.texels[i] = 255;
  atlas.changes = {{0, 4, 4, 4}};
  ASSERT_EQ(render(layers), FrameOutcome::Rendered);
  expect_frame([](int x, int y) {
    if (x >= 4 || y >= 8) return background();
    if (y < 4 || x % 2 == 0) return Rgba{1, 1, 1, 1};
    return background();
  }, 0);
}

using GpuShapeUploadDeathTest = testing::GpuFrameTest;

TEST_F(GpuShapeUploadDeathTest, TextAtlasBeyondTheDeviceLimitStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ChangingAtlas atlas;
        atlas.width = ctx_->device.limits().max_texture_dimension_2d + 1;
        atlas.height = 1;
        atlas.texels.assign(atlas.width, 0);
        renderer_->resources().set_atlas_source(&atlas);
        std::vector<core::Layer> layers;
        render(layers);
      },
      "text atlas exceeds enabled device limits");
}

}  // namespace
}  // namespace toolkit::draw_gpu
