// Framing through the core state as the frame button and its key ask for it,
// and the per-frame camera step with the pointer tracks of the frame.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <variant>

#include "core/model/surface/plane_mesh.hpp"
#include "core/model/surface/rebuild.hpp"
#include "core/model/surface/runtime.hpp"
#include "core/state/editor/editor_action.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "core/state/viewport/tests/screen_box.hpp"
#include "core/state/viewport/viewport.hpp"
#include "toolkit/core/platform_input_state.hpp"

namespace core::state {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using core::model::ViewportSceneContent;
using mathlib::Vec3;

// One 200 x 100 panel over a unit square plane about the origin, facing +z.
class Framing : public testing::StateTest {
 protected:
  Framing() : state(start()) {
    tk::PlatformInputState::install(input);
    auto& model = state->model;
    model.surfaces.surfaces.push_back(core::model::surface::make_surface(core::model::surface::build_plane_mesh(2, 2, 0.0f)));
    EXPECT_TRUE(core::model::surface::rebuild_surfaces(model).empty());
    state->sync_viewport_states();
    state->render.viewports[0].set_display_size(200 * 256, 100 * 256, 1.0f);
    // The first frames frame the panel on the 3D view it shows for the first time.
    settle();
  }
  ~Framing() override { tk::PlatformInputState::install(nullptr); }

  // Frames of 10 ms until the panel's camera rests (a travel takes 200 ms).
  void settle(const tk::TrackList& tracks = {}) {
    for (int i = 0; i < 40; ++i) state->tick(0.01, tracks);
  }
  core::model::Panel& panel() { return state->model.layout.panels[0]; }
  camera::controller::CameraController& controller() { return viewport::panel_runtime(panel()).controller; }
  viewport::testing::ScreenBox plane() {
    return viewport::testing::screen_box(state->render.viewports[0], {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0});
  }

  std::shared_ptr<tk::PlatformInputState> input = std::make_shared<tk::PlatformInputState>();
  std::unique_ptr<State> state;
};

// Zoomed far out, the frame action brings the model back: it fills most of
// the panel's height and lies wholly inside it. In the UV view it frames the
// unit square with a margin of 1.2 at the panel's aspect.
TEST_F(Framing, TheFrameActionBringsWhatThePanelShowsIntoView) {
  panel().camera_3d.camera.position = {0, 0, 80};
  settle();
  EXPECT_LT(plane().share().y, 0.1f) << "zoomed out";
  state->apply(editor::FrameScene{0});
  settle();
  EXPECT_TRUE(controller().is_idle());
  EXPECT_TRUE(plane().inside());
  EXPECT_GT(plane().share().y, 0.5f);
  EXPECT_EQ(state->render.viewports[0].render_camera, panel().camera_3d.camera) << "the renderer sees it";

  state->apply(editor::SetPanelContent{0, ViewportSceneContent::Uv2d});
  // Unframed, the UV view is 10 units wide: the square a tenth of the width.
  state->apply(editor::FrameScene{0});
  settle();
  const viewport::testing::ScreenBox square = plane();
  EXPECT_TRUE(square.inside());
  EXPECT_NEAR(square.share().y, 1 / 1.2f, 1e-4f);
  EXPECT_NEAR(square.share().x, 0.5f / 1.2f, 1e-4f);
}

// Refused while a stroke holds the editor; a panel out of range or with
// nothing to show keeps its camera.
TEST_F(Framing, TheFrameActionActsOnlyWhenItCan) {
  panel().camera_3d.camera.position = {0, 0, 80};
  state->editor.interaction = editor::InteractionState::ToolStroke;
  state->apply(editor::FrameScene{0});
  EXPECT_TRUE(controller().is_idle());
  state->editor.interaction = editor::InteractionState::Idle;

  state->apply(editor::FrameScene{7});
  EXPECT_TRUE(controller().is_idle());

  state->model.surfaces.surfaces.clear();
  state->apply(editor::FrameScene{0});
  settle();
  EXPECT_EQ(panel().camera_3d.camera.position, (Vec3{0, 0, 80})) << "no mesh, no framing";
}

// A drag of the navigation widget whose release never arrived (the pointer
// left the window while pressed) ends at the next frame once the frame's
// pointer tracks no longer hold its press; while they do, it goes on.
TEST_F(Framing, TheCameraStepEndsAWidgetDragWhosePressIsGone) {
  editor::CameraWidgetCommand begin;
  begin.kind = editor::CameraWidgetCommand::Kind::Begin;
  begin.mode = 0;  // the left button's track
  state->apply_camera_widget_command(0, begin);
  ASSERT_TRUE(std::holds_alternative<camera::controller::WidgetDrag>(controller().state));

  tk::TrackList pressed(3);
  pressed[0].emplace();
  pressed[0]->press({10, 10}, std::chrono::steady_clock::now(), 0);
  state->tick(0.01, pressed);
  EXPECT_TRUE(std::holds_alternative<camera::controller::WidgetDrag>(controller().state)) << "still held";

  pressed[0]->release({12, 10}, std::chrono::steady_clock::now());
  state->tick(0.01, pressed);
  EXPECT_TRUE(controller().is_idle());
}

}  // namespace
}  // namespace core::state
