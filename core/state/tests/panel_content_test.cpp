// A panel switched to another view (the 3D scene, the UV layout, the
// reference board) lets go of the GPU resources made for what it showed
// before; the next frame makes what the new view needs. Switching round
// many times draws each view as it was drawn the first time and keeps the
// memory in use where it was.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "state_frame_fixture.hpp"

namespace core::state {
namespace {

using model::ViewportSceneContent;
using GpuPanelContent = testing::GpuStateFrame;

const char* name_of(ViewportSceneContent content) {
  switch (content) {
    case ViewportSceneContent::Scene3d: return "3D";
    case ViewportSceneContent::Uv2d: return "UV";
    case ViewportSceneContent::ReferenceBoard: return "reference board";
  }
  return "?";
}

// The bytes the process has taken from its heap: lavapipe keeps the
// device's memory there, with every GPU buffer and texture.
std::int64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// The panel's part of the window's texels.
std::vector<GpuPanelContent::Texel> panel_part(const std::vector<GpuPanelContent::Texel>& window) {
  std::vector<GpuPanelContent::Texel> out;
  for (int y = 0; y < GpuPanelContent::kPanelH; ++y)
    for (int x = 0; x < GpuPanelContent::kPanelW; ++x) out.push_back(GpuPanelContent::at_panel(window, x, y));
  return out;
}

// Texels of two pictures that differ by more than 2 in a channel.
int differing(const std::vector<GpuPanelContent::Texel>& a, const std::vector<GpuPanelContent::Texel>& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int c = 0; c < 4; ++c)
      if (std::abs(int{a[i][c]} - int{b[i][c]}) > 2) {
        ++n;
        break;
      }
  return n;
}

class GpuPanelContentSwitch : public GpuPanelContent {
 protected:
  void SetUp() override {
    GpuPanelContent::SetUp();
    if (HasFatalFailure()) return;
    // One red image on the board, under its camera's middle.
    model::ImageReference image;
    image.pixels = {{255, 0, 0, 255}};
    image.resolution = {1, 1};
    image.position = {-2.0f, -2.0f};
    image.scale = 4.0f;
    image.visible = true;
    state->model.references.images.push_back(image);
  }

  // The panel shows `content` from the next frame on.
  void show(ViewportSceneContent content) { apply(editor::SetPanelContent{0, content}); }

  bool has_framebuffer() { return viewport().framebuffer.borrow()->has_value(); }
  bool has_frame_uniforms() { return viewport().custom_draw.borrow()->has_value(); }
  // The framebuffer's colour texture; none without a framebuffer.
  auto framebuffer_texture() {
    auto framebuffer = viewport().framebuffer.borrow();
    return *framebuffer ? (*framebuffer)->color.object() : nullptr;
  }
};

TEST_F(GpuPanelContentSwitch, TheSwitchDropsTheViewsResourcesAndTheNextFrameMakesThemAgain) {
  frame();
  frame();
  // A frame's step: the CPU texels of the 3D view, through the display
  // blit's program.
  state->tick(0.1, {});
  ASSERT_TRUE(has_framebuffer());
  ASSERT_TRUE(has_frame_uniforms());
  struct Step {
    ViewportSceneContent to;
    bool draws_a_scene;  // the 3D scene and the UV layout render into the panel's framebuffer
  };
  const Step steps[] = {
      {ViewportSceneContent::Uv2d, true},
      {ViewportSceneContent::ReferenceBoard, false},
      {ViewportSceneContent::Scene3d, true},
      {ViewportSceneContent::ReferenceBoard, false},
      {ViewportSceneContent::Uv2d, true},
      {ViewportSceneContent::Scene3d, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(name_of(step.to));
    const auto before = framebuffer_texture();
    // A board has no CPU texels, so no display blit's program.
    const auto blit_before = *viewport().blit_pipeline.borrow();
    EXPECT_EQ(blit_before != nullptr, panel().content != ViewportSceneContent::ReferenceBoard);
    show(step.to);
    EXPECT_EQ(panel().content, step.to);
    EXPECT_FALSE(has_framebuffer()) << "dropped at the switch";
    // The switch's own display step runs the blit again at once.
    if (blit_before) {
      EXPECT_NE(*viewport().blit_pipeline.borrow(), blit_before) << "the display blit's program made anew";
    }
    if (step.to != ViewportSceneContent::Scene3d) {
      EXPECT_FALSE(has_frame_uniforms()) << "dropped at the switch";
      EXPECT_FALSE(viewport().ppll.borrow()->has_value()) << "dropped at the switch";
    }
    frame();
    EXPECT_TRUE(has_frame_uniforms()) << "made again by the next frame";
    EXPECT_EQ(has_framebuffer(), step.draws_a_scene) << "made again by the next frame";
    if (step.draws_a_scene) {
      EXPECT_NE(framebuffer_texture(), before) << "a new framebuffer";
    }
  }
}

TEST_F(GpuPanelContentSwitch, RoundAndRoundEachViewIsDrawnAlikeAndTheMemoryStaysFlat) {
  const ViewportSceneContent round[] = {ViewportSceneContent::Uv2d, ViewportSceneContent::ReferenceBoard,
                                        ViewportSceneContent::Scene3d};
  frame();
  // Seconds go by: the surface's selection flash has faded.
  state->tick(10.0, {});
  std::map<ViewportSceneContent, std::vector<Texel>> first;
  constexpr int kRounds = 12;
  const std::int64_t start = heap_in_use();
  std::int64_t warm = 0;
  for (int r = 0; r < kRounds; ++r) {
    for (const ViewportSceneContent content : round) {
      SCOPED_TRACE(std::string(name_of(content)) + ", round " + std::to_string(r));
      show(content);
      frame();
      const std::vector<Texel> picture = panel_part(frame());
      // The views' first pictures are those of the second round: the first
      // draws the board's image and the UV layout's overlays for the first
      // time, and a few texels of those come out a shade apart then.
      if (r == 0) continue;
      auto [seen, was_new] = first.emplace(content, picture);
      if (!was_new) {
        EXPECT_EQ(differing(picture, seen->second), 0) << "drawn as the first time";
      }
    }
    // The first round makes what each view needs (its targets, its
    // programs, the board's image); the rounds after it must give back
    // what they take.
    if (r == 0) warm = heap_in_use();
  }
  const std::int64_t first_round = warm - start;
  const std::int64_t grown = heap_in_use() - warm;
  // The views' resources take well over a megabyte (the 3D view's
  // transparency lists alone hold 8 nodes of 12 bytes a pixel); rounds that
  // kept even a tenth of theirs would together grow by more than the first
  // round took. The heap's own wander (freed blocks the driver's and the
  // job pool's threads keep at hand, more of them on a busy machine) stays
  // well below that: a third of it at most seen so far.
  EXPECT_GT(first_round, 1024 * 1024) << "what the first round made";
  EXPECT_LT(grown, first_round) << "bytes gained over " << kRounds - 1 << " rounds: " << grown
                                << ", the first round took " << first_round;
  // The three views are three different pictures.
  EXPECT_GT(differing(first[ViewportSceneContent::Scene3d], first[ViewportSceneContent::Uv2d]), 200);
  EXPECT_GT(differing(first[ViewportSceneContent::Uv2d], first[ViewportSceneContent::ReferenceBoard]), 200);
  EXPECT_GT(differing(first[ViewportSceneContent::ReferenceBoard], first[ViewportSceneContent::Scene3d]), 200);
}

}  // namespace
}  // namespace core::state
