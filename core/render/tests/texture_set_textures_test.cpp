// A texture set's material and display textures on the device: what the
// textures hold (read back and compared with the layer's own texels), which
// tiles a frame writes, and when the slots are made, kept and dropped.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/model/layer/canvas.hpp"
#include "core/model/texture_set.hpp"
#include "core/render/texture_set_textures.hpp"
#include "gfx/gfx.hpp"
#include "render_gpu_fixture.hpp"

namespace core::render {
namespace {

using model::TextureSet;
using model::TextureSetDisplayMode;
using model::layer::CanvasLayer;
using model::layer::CanvasStorage;
using model::layer::Color;
using model::layer::DomainStorage;
using model::layer::PixelKind;

using Rgba = std::array<std::uint8_t, 4>;

TEST(DisplayTiles, TileRectanglesAreClippedAtTheEdges) {
  struct Row {
    std::uint64_t tile;
    std::uint32_t width, height;
    TileRect rect;
  };
  const Row rows[] = {
      // 300 x 200: 3 x 2 tiles; tile 5 is x 256 .. 299, y 128 .. 199.
      {5, 300, 200, {256, 128, 44, 72}},
      {0, 300, 200, {0, 0, 128, 128}},
      {4, 300, 200, {128, 128, 128, 72}},
      // Past the last row: nothing.
      {6, 300, 200, {0, 0, 0, 0}},
      {0, 0, 200, {0, 0, 0, 0}},
      {3, 128, 512, {0, 384, 128, 128}},
  };
  for (const Row& r : rows) {
    const TileRect got = display_tile_rect(r.tile, r.width, r.height);
    EXPECT_EQ((std::array{got.x, got.y, got.width, got.height}),
              (std::array{r.rect.x, r.rect.y, r.rect.width, r.rect.height}))
        << "tile " << r.tile << " of " << r.width << "x" << r.height;
  }
}

// The colour of canvas texel (x, y) in the pattern sets below.
Rgba pattern(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(x % 256), static_cast<std::uint8_t>(y % 256),
          static_cast<std::uint8_t>((7 * x + 3 * y) % 256), 255};
}

Color color_of(Rgba c) {
  return {c[0] * model::layer::kByteToUnit, c[1] * model::layer::kByteToUnit, c[2] * model::layer::kByteToUnit,
          c[3] * model::layer::kByteToUnit};
}

// A GpuForward set of one opaque layer whose colour domain (index 1) is a
// w x h Rgba8 canvas holding `pattern`; display size w x h with every tile
// marked.
TextureSet pattern_set(std::int32_t w, std::int32_t h) {
  CanvasStorage canvas = *model::layer::Canvas::create(PixelKind::Rgba8, w, h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      canvas.set_pixel(x, y, color_of(pattern(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))));
  CanvasLayer layer;
  layer.resolution = {w, h};
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(canvas))};
  TextureSet set;
  set.layers.push_back(std::move(layer));
  set.active_layer_idx = 0;
  set.display_mode = TextureSetDisplayMode::GpuForward;
  set.display_tiles.resize({w, h});
  return set;
}

std::size_t marked(const TextureSet& set) { return set.display_tiles.marks().count_ones(); }

class GpuTextureSetTextures : public testing::RenderGpuTest {
 protected:
  // Runs the step and submits its writes; returns what it printed.
  std::string prepare(std::vector<TextureSet>& sets, std::vector<std::uint8_t> used, const DomainSlots& slots) {
    ::testing::internal::CaptureStdout();
    prepare_texture_set_textures(sets, used, slots, device_, queue_);
    auto encoder = device_.create_command_encoder();
    EXPECT_TRUE(encoder);
    EXPECT_TRUE(queue_.submit(encoder->finish()));
    EXPECT_TRUE(device_.poll(true));
    return ::testing::internal::GetCapturedStdout();
  }

  // An rgba8unorm texture's bytes, texel by texel.
  std::vector<Rgba> bytes(const gfx::TextureView& view) {
    std::vector<Rgba> out;
    for (const mathlib::Vec4& t : read_texels(view)) {
      Rgba b;
      for (int c = 0; c < 4; ++c) b[c] = static_cast<std::uint8_t>(std::lround(t[c] * 255.0f));
      out.push_back(b);
    }
    return out;
  }

  static constexpr DomainSlots kColorOnly{1, std::nullopt, std::nullopt, std::nullopt};
};

TEST_F(GpuTextureSetTextures, FirstFrameWritesEveryTileOfTheDisplay) {
  std::vector<TextureSet> sets;
  sets.push_back(pattern_set(300, 200));
  EXPECT_EQ(prepare(sets, {1}, kColorOnly), "\tUpdating 6 dirty tiles\n");

  const model::TextureSetDisplay* display = sets[0].display.get();
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->width, 300u);
  EXPECT_EQ(display->height, 200u);
  EXPECT_FALSE(display->full_material);
  const std::vector<Rgba> color = bytes(display->color_view);
  ASSERT_EQ(color.size(), 300u * 200u);
  int wrong = 0;
  for (std::uint32_t y = 0; y < 200; ++y)
    for (std::uint32_t x = 0; x < 300; ++x)
      if (color[y * 300 + x] != pattern(x, y) && wrong++ < 5) ADD_FAILURE() << "texel " << x << "," << y;
  // Without roughness and metalness the mask is one texel.
  EXPECT_EQ(display->mask_texture.width(), 1u);
  EXPECT_EQ(bytes(display->mask_view), (std::vector<Rgba>{{255, 0, 0, 255}}));
  EXPECT_EQ(marked(sets[0]), 0u);
}

TEST_F(GpuTextureSetTextures, LaterFramesWriteOnlyTheMarkedTiles) {
  std::vector<TextureSet> sets;
  sets.push_back(pattern_set(300, 200));
  prepare(sets, {1}, kColorOnly);
  const gfx::Texture first = sets[0].display.get()->color_texture;

  // Nothing marked: nothing composed, written or printed.
  EXPECT_EQ(prepare(sets, {1}, kColorOnly), "");

  // Both tile 0 and tile 5 change, only tile 5 is marked.
  CanvasStorage& canvas = *sets[0].layers[0].domain_storages[1].canvas();
  const Rgba red{255, 0, 0, 255};
  canvas.set_pixel(10, 10, color_of(red));
  canvas.set_pixel(260, 130, color_of(red));
  sets[0].display_tiles.mark(5);
  EXPECT_EQ(prepare(sets, {1}, kColorOnly), "\tUpdating 1 dirty tiles\n");

  const model::TextureSetDisplay* display = sets[0].display.get();
  EXPECT_EQ(display->color_texture.object(), first.object()) << "the textures are kept";
  const std::vector<Rgba> color = bytes(display->color_view);
  EXPECT_EQ(color[130 * 300 + 260], red);
  EXPECT_EQ(color[10 * 300 + 10], pattern(10, 10)) << "an unmarked tile is not written";
  EXPECT_EQ(marked(sets[0]), 0u);
}

TEST_F(GpuTextureSetTextures, TexelsAreClampedAndRoundedAndTheMaskHoldsRoughnessAndMetalness) {
  // Colour (1.2, -0.1, 0.5, 1.0) becomes (255, 0, 128, 255); roughness 0.25
  // and metalness 0.75 become 64 and 191 in green and blue.
  CanvasLayer layer;
  layer.resolution = {3, 2};
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::constant({1.2f, -0.1f, 0.5f, 1.0f}),
                           DomainStorage::constant({0.25f, 0.25f, 0.25f, 1.0f}),
                           DomainStorage::constant({0.75f, 0.75f, 0.75f, 1.0f})};
  std::vector<TextureSet> sets(1);
  sets[0].layers.push_back(std::move(layer));
  sets[0].display_mode = TextureSetDisplayMode::GpuForward;
  sets[0].display_tiles.resize({3, 2});
  const DomainSlots slots{1, 3, 2, std::nullopt};
  EXPECT_EQ(prepare(sets, {1}, slots), "\tUpdating 1 dirty tiles\n");

  const model::TextureSetDisplay* display = sets[0].display.get();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->full_material);
  EXPECT_EQ(bytes(display->color_view), std::vector<Rgba>(6, Rgba{255, 0, 128, 255}));
  EXPECT_EQ(bytes(display->mask_view), std::vector<Rgba>(6, Rgba{255, 64, 191, 255}));
  // The material textures hold the same values on their 128 x 128 grid.
  const model::TextureSetMaterial* material = sets[0].material.get();
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->width, 128u);
  EXPECT_EQ(bytes(material->color_view), std::vector<Rgba>(128 * 128, Rgba{255, 0, 128, 255}));
  EXPECT_EQ(bytes(material->mask_view), std::vector<Rgba>(128 * 128, Rgba{255, 64, 191, 255}));
}

TEST_F(GpuTextureSetTextures, AddingARoughnessDomainRemakesTheDisplayAtFullSize) {
  std::vector<TextureSet> sets;
  sets.push_back(pattern_set(300, 200));
  prepare(sets, {1}, kColorOnly);
  ASSERT_EQ(sets[0].display.get()->mask_texture.width(), 1u);

  // Domain 2 is roughness now; the layer has no storage for it (0).
  const DomainSlots with_roughness{1, std::nullopt, 2, std::nullopt};
  EXPECT_EQ(prepare(sets, {1}, with_roughness), "\tUpdating 6 dirty tiles\n");
  const model::TextureSetDisplay* display = sets[0].display.get();
  EXPECT_TRUE(display->full_material);
  EXPECT_EQ(display->mask_texture.width(), 300u);
  EXPECT_EQ(display->mask_texture.height(), 200u);
  EXPECT_EQ(bytes(display->mask_view), std::vector<Rgba>(300 * 200, Rgba{255, 0, 0, 255}));
}

TEST_F(GpuTextureSetTextures, DisplayTexturesLiveWhileShownInGpuForwardMode) {
  std::vector<TextureSet> sets;
  sets.reserve(3);  // a copied set starts without GPU resources
  sets.push_back(pattern_set(300, 200));
  sets.push_back(pattern_set(130, 10));
  prepare(sets, {1, 1}, kColorOnly);
  ASSERT_TRUE(sets[0].display.has_value());
  ASSERT_TRUE(sets[1].display.has_value());

  // Set 0 is no longer shown: its display goes and every tile is marked, so
  // showing it again writes them all. Set 1 turns CpuDeferred: its display
  // goes, nothing is marked. Both keep their material textures.
  sets[1].display_mode = TextureSetDisplayMode::CpuDeferred;
  EXPECT_EQ(prepare(sets, {0, 1}, kColorOnly), "");
  EXPECT_FALSE(sets[0].display.has_value());
  EXPECT_EQ(marked(sets[0]), 6u);
  EXPECT_FALSE(sets[1].display.has_value());
  EXPECT_EQ(marked(sets[1]), 0u);
  EXPECT_TRUE(sets[0].material.has_value());
  EXPECT_TRUE(sets[1].material.has_value());

  // A flag list shorter than the sets leaves the rest unshown.
  sets[1].display_mode = TextureSetDisplayMode::GpuForward;
  EXPECT_EQ(prepare(sets, {1}, kColorOnly), "\tUpdating 6 dirty tiles\n");
  EXPECT_TRUE(sets[0].display.has_value());
  EXPECT_FALSE(sets[1].display.has_value());

  // A display without texels keeps its slot as it is.
  TextureSet empty = pattern_set(4, 4);
  empty.display_tiles.resize({0, 0});
  sets.push_back(std::move(empty));
  EXPECT_EQ(prepare(sets, {1, 0, 1}, kColorOnly), "");
  EXPECT_FALSE(sets[2].display.has_value());
  EXPECT_TRUE(sets[2].material.has_value());
}

TEST_F(GpuTextureSetTextures, MaterialTexturesShowTheStackOverACheckerboard) {
  // A 2 x 1 layer, its left texel opaque red, its right one transparent: the
  // left half of the 128 x 128 material is red, the right half the
  // checkerboard of grey texels 0.7 and 0.3 (179 and 77).
  CanvasStorage canvas = *model::layer::Canvas::create(PixelKind::Rgba8, 2, 1);
  canvas.set_pixel(0, 0, {1, 0, 0, 1});
  CanvasLayer layer;
  layer.resolution = {2, 1};
  layer.domain_storages = {DomainStorage::disabled(), DomainStorage::canvas(std::move(canvas))};
  std::vector<TextureSet> sets(1);
  sets[0].layers.push_back(std::move(layer));
  EXPECT_EQ(prepare(sets, {0}, kColorOnly), "");

  const model::TextureSetMaterial* material = sets[0].material.get();
  ASSERT_NE(material, nullptr);
  EXPECT_FALSE(material->full_material);
  const std::vector<Rgba> color = bytes(material->color_view);
  const std::vector<Rgba> mask = bytes(material->mask_view);
  ASSERT_EQ(color.size(), 128u * 128u);
  int wrong = 0;
  for (std::uint32_t y = 0; y < 128; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) {
      const std::uint8_t grey = (x + y) % 2 == 0 ? 179 : 77;
      const Rgba expected = x < 64 ? Rgba{255, 0, 0, 255} : Rgba{grey, grey, grey, 255};
      if (color[y * 128 + x] != expected && wrong++ < 5) ADD_FAILURE() << "colour texel " << x << "," << y;
      // No roughness or metalness domain: both bytes 0.
      if (mask[y * 128 + x] != Rgba{255, 0, 0, 255} && wrong++ < 5) ADD_FAILURE() << "mask texel " << x << "," << y;
    }

  // Made once: later frames keep it, even when the layers change.
  const gfx::Texture first = material->color_texture;
  sets[0].layers.clear();
  prepare(sets, {0}, kColorOnly);
  EXPECT_EQ(sets[0].material.get()->color_texture.object(), first.object());
}

}  // namespace
}  // namespace core::render
