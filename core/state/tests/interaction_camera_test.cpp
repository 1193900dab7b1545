// A stroke that starts while the view still coasts after a rotation: the
// press stops the camera where it is and the paint lands where the user
// pressed, on the picture the user saw.

#include <gtest/gtest.h>

#include <variant>

#include "camera/controller/controller.hpp"
#include "state_frame_fixture.hpp"

namespace core::state {
namespace {

using Phase = toolkit::core::PointerPhase;
using GpuCoastingView = testing::GpuStateFrame;

bool red(const testing::GpuStateFrame::Texel& t) { return t[0] > t[1] + 80 && t[0] > t[2] + 80; }

TEST_F(GpuCoastingView, APressStopsTheCoastingCameraAndTheDabLandsUnderThePointer) {
  frame();
  frame();
  auto& controller = viewport::panel_runtime(panel()).controller;
  // An orbit about a point far behind the plane, released at speed: the
  // view turns on by itself frame after frame, and the plane slides across
  // the panel.
  panel().camera_3d.origin = {0.0f, 0.0f, -5.0f};
  controller.state = camera::controller::Inertia{{}, {900.0f, 0.0f}, 1.0f, 0.0f};
  const mathlib::camera::Camera still = panel().camera_3d.camera;
  state->tick(1.0 / 60.0, {});
  frame();
  ASSERT_NE(panel().camera_3d.camera.position, still.position) << "the view coasts";
  ASSERT_TRUE(std::holds_alternative<camera::controller::Inertia>(controller.state));

  // The press in the middle of the picture, a short drag down, the release,
  // the program's frames going on all the while.
  const float x = kPanelW / 2.0f, y = kPanelH / 2.0f;
  pointer(x, y, Phase::Down);
  EXPECT_TRUE(controller.is_idle()) << "the press stops the coasting";
  const mathlib::camera::Camera pressed = panel().camera_3d.camera;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      state->tick(1.0 / 60.0, {});
      frame();
    }
  };
  frames(6);
  pointer(x, y + 3, Phase::Move);
  frames(6);
  pointer(x, y + 3, Phase::Up);
  frames(3);

  EXPECT_EQ(panel().camera_3d.camera.position, pressed.position) << "the camera stays where the press found it";
  EXPECT_EQ(panel().camera_3d.camera.forward, pressed.forward);
  EXPECT_EQ(viewport().render_camera.position, pressed.position);
  const std::vector<Texel> picture = frame();
  const int px = static_cast<int>(x), py = static_cast<int>(y);
  EXPECT_TRUE(red(at_panel(picture, px, py))) << "paint under the press";
  EXPECT_TRUE(red(at_panel(picture, px, py + 3))) << "paint under the release";
  // The dab is about eight pixels wide each way: well away from the
  // pointer the plane keeps its grey.
  EXPECT_FALSE(red(at_panel(picture, px - 24, py))) << "no paint far to the left";
  EXPECT_FALSE(red(at_panel(picture, px + 24, py))) << "no paint far to the right";
}

}  // namespace
}  // namespace core::state
