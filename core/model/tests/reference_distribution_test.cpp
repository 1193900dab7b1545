#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/model/references.hpp"

// A stand-in for the texture record core/render defines.
namespace core::model {
struct ReferenceImageGpu {
  int tag = 0;
};
}  // namespace core::model

namespace core::model {
namespace {

ImageReference image(std::uint32_t w, std::uint32_t h, float scale = 1.0f) {
  ImageReference r;
  r.resolution = {w, h};
  r.scale = scale;
  r.position = {-7, -7};  // a position the user set: replaced by the layout
  r.gpu.set(std::make_unique<ReferenceImageGpu>());
  return r;
}

TEST(ReferencesContainer, AddImageLaysTheBoardOutAgain) {
  ReferencesContainer board;
  board.add_image(image(200, 100));
  EXPECT_EQ(board.images[0].position, (mathlib::Vec2{0, 0}));

  // Two references: two columns; the second at its own width + 100.
  board.add_image(image(50, 30, 2.0f));
  EXPECT_EQ(board.images[1].position, (mathlib::Vec2{2 * 50 + 100, 0}));

  // Five references: three columns; reference 3 starts row 1 at its own
  // height + 100, reference 4 is beside it.
  board.add_image(image(10, 10));
  board.add_image(image(40, 60));
  board.add_image(image(20, 80, 0.5f));
  ASSERT_EQ(board.images.size(), 5u);
  EXPECT_EQ(board.images[1].position, (mathlib::Vec2{200, 0}));
  EXPECT_EQ(board.images[2].position, (mathlib::Vec2{2 * (10 + 100), 0}));
  EXPECT_EQ(board.images[3].position, (mathlib::Vec2{0, 60 + 100}));
  EXPECT_EQ(board.images[4].position, (mathlib::Vec2{0.5f * 20 + 100, 0.5f * 80 + 100}));
  // Every reference's texture is made again for the new layout.
  for (const ImageReference& r : board.images) EXPECT_FALSE(r.gpu.has_value());
}

}  // namespace
}  // namespace core::model
