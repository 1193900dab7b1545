// Reference images and normal maps on the device: the quad and thumbnail
// rules, what the textures hold once read back, images without texels, and
// that each is made once.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/render/normal_map_gpu.hpp"
#include "core/render/reference_image_gpu.hpp"
#include "gfx/gfx.hpp"
#include "render_gpu_fixture.hpp"
#include "toolkit/draw_gpu/gpu_context.hpp"

namespace core::render {
namespace {

using model::ImageReference;
using model::U8Color;

// Texel (x, y) of the images below: red and green the row, blue the column.
U8Color texel_of(std::uint32_t x, std::uint32_t y) {
  return {static_cast<std::uint8_t>(y % 256), static_cast<std::uint8_t>(y / 256), static_cast<std::uint8_t>(x % 256),
          255};
}

ImageReference image_of(std::uint32_t w, std::uint32_t h) {
  ImageReference r;
  r.resolution = {w, h};
  r.pixels.reserve(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) r.pixels.push_back(texel_of(x, y));
  return r;
}

U8Color thumbnail_texel(const std::vector<std::uint8_t>& thumbnail, std::uint32_t c, std::uint32_t r) {
  const std::uint8_t* t = &thumbnail[4 * (r * 64 + c)];
  return {t[0], t[1], t[2], t[3]};
}

TEST(ReferenceImage, QuadCoversTheImageAtItsPlaceAndScale) {
  ImageReference r;
  r.resolution = {4096, 1024};
  r.position = {10, 20};
  r.scale = 0.5f;
  EXPECT_EQ(reference_quad(r),
            (std::array<float, 16>{10, 20, 0, 0, 2058, 20, 1, 0, 10, 532, 0, 1, 2058, 532, 1, 1}));
}

TEST(ReferenceImage, ThumbnailSamplesTheNearestLowerTexel) {
  const ImageReference big = image_of(4096, 1024);
  const std::vector<std::uint8_t> t = reference_thumbnail(big);
  ASSERT_EQ(t.size(), 64u * 64u * 4u);
  // Row 1 samples source row trunc(1 x 1024 / 64) = 16, column 3 source
  // column 3 x 4096 / 64 = 192.
  EXPECT_EQ(thumbnail_texel(t, 0, 1), texel_of(0, 16));
  EXPECT_EQ(thumbnail_texel(t, 3, 1), texel_of(192, 16));
  EXPECT_EQ(thumbnail_texel(t, 63, 63), texel_of(4032, 1008));

  // A smaller image repeats texels: 3 x 2, column c reads trunc(3c / 64).
  const ImageReference small = image_of(3, 2);
  const std::vector<std::uint8_t> s = reference_thumbnail(small);
  EXPECT_EQ(thumbnail_texel(s, 21, 31), texel_of(0, 0));
  EXPECT_EQ(thumbnail_texel(s, 22, 32), texel_of(1, 1));
  EXPECT_EQ(thumbnail_texel(s, 63, 63), texel_of(2, 1));
}

TEST(ReferenceImage, ImagesWithoutTexelsGetATransparentThumbnail) {
  // No pixels at all, a 0 x 0 image, and fewer pixels than the size says
  // (a damaged document): nothing to sample, no index below zero.
  ImageReference no_pixels;
  no_pixels.resolution = {2, 2};
  ImageReference zero_size = image_of(0, 0);
  ImageReference short_pixels = image_of(4, 4);
  short_pixels.resolution = {4, 5};
  for (const ImageReference* r : {&no_pixels, &zero_size, &short_pixels}) {
    EXPECT_FALSE(has_reference_pixels(*r));
    EXPECT_EQ(reference_thumbnail(*r), std::vector<std::uint8_t>(64 * 64 * 4, 0));
  }
  EXPECT_TRUE(has_reference_pixels(image_of(1, 1)));
}

class GpuReferenceImages : public testing::RenderGpuTest {
 protected:
  void SetUp() override {
    RenderGpuTest::SetUp();
    if (HasFatalFailure()) return;
    ctx_.device = device_;
    ctx_.queue = queue_;
    ctx_.surface_config.format = gfx::TextureFormat::Bgra8Unorm;
  }

  std::vector<U8Color> texels(const gfx::TextureView& view) {
    std::vector<U8Color> out;
    for (const mathlib::Vec4& t : read_texels(view)) {
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255.0f)); };
      out.push_back({byte(t.x), byte(t.y), byte(t.z), byte(t.w)});
    }
    return out;
  }

  toolkit::draw_gpu::GpuContext ctx_;
};

TEST_F(GpuReferenceImages, EachReferenceGetsItsImageThumbnailAndQuadOnce) {
  std::vector<ImageReference> refs;
  refs.push_back(image_of(100, 70));
  refs.push_back(image_of(0, 0));
  refs.back().resolution = {5, 5};  // no pixels for that size
  EXPECT_TRUE(prepare_reference_images(refs, ctx_)) << "slots were filled";

  const model::ReferenceImageGpu* gpu = refs[0].gpu.get();
  ASSERT_NE(gpu, nullptr);
  ASSERT_TRUE(gpu->image);
  EXPECT_EQ(gpu->image->width, 100u);
  EXPECT_EQ(texels(gpu->image->view), refs[0].pixels);
  ASSERT_TRUE(gpu->thumbnail);
  EXPECT_EQ(gpu->thumbnail->width, 64u);
  const std::vector<std::uint8_t> expected = reference_thumbnail(refs[0]);
  const std::vector<U8Color> thumbnail = texels(gpu->thumbnail->view);
  ASSERT_EQ(thumbnail.size(), 64u * 64u);
  for (std::uint32_t i = 0; i < 64 * 64; ++i) ASSERT_EQ(thumbnail[i], thumbnail_texel(expected, i % 64, i / 64)) << i;
  EXPECT_EQ(gpu->quad.size(), 64u);
  EXPECT_TRUE(gpu->sampler.is_valid());

  // Without texels: a 1 x 1 transparent image and a transparent thumbnail.
  const model::ReferenceImageGpu* empty = refs[1].gpu.get();
  ASSERT_NE(empty, nullptr);
  ASSERT_TRUE(empty->image);
  EXPECT_EQ(empty->image->width, 1u);
  EXPECT_EQ(texels(empty->image->view), (std::vector<U8Color>{{0, 0, 0, 0}}));
  EXPECT_EQ(texels(empty->thumbnail->view), std::vector<U8Color>(64 * 64, U8Color{0, 0, 0, 0}));

  // A later frame keeps what was made, and fills nothing.
  const auto image = gpu->image;
  EXPECT_FALSE(prepare_reference_images(refs, ctx_));
  EXPECT_EQ(refs[0].gpu.get()->image, image);
}

TEST_F(GpuReferenceImages, NormalMapIsUploadedOnceAsOpaqueTexels) {
  model::NormalMapData map;
  map.resolution = {2, 1};
  map.pixels = model::SharedArray<std::uint8_t>(std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60});
  ASSERT_TRUE(ensure_normal_map_texture(map, device_, queue_));
  const model::NormalMapGpu* gpu = map.gpu.get();
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->texture.format(), gfx::TextureFormat::Rgba8Unorm);
  EXPECT_EQ(texels(gpu->view), (std::vector<U8Color>{{10, 20, 30, 255}, {40, 50, 60, 255}}));
  const gfx::Texture first = gpu->texture;
  ASSERT_TRUE(ensure_normal_map_texture(map, device_, queue_));
  EXPECT_EQ(map.gpu.get()->texture.object(), first.object());

  // Too few bytes for the size, or no texels: no texture, nothing read.
  model::NormalMapData damaged;
  damaged.resolution = {2, 2};
  damaged.pixels = model::SharedArray<std::uint8_t>(std::vector<std::uint8_t>(11, 7));
  model::NormalMapData empty;
  for (model::NormalMapData* m : {&damaged, &empty}) {
    EXPECT_TRUE(ensure_normal_map_texture(*m, device_, queue_));
    EXPECT_FALSE(m->gpu.has_value());
  }
}

}  // namespace
}  // namespace core::render
