// The camera navigation control of a 3D panel: the camera it shows, what a
// tap on a handle and a drag post, and how those move the panel's camera.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "toolkit/core/platform.hpp"
#include "toolkit/draw/renderer/shape.hpp"
#include "core/state/viewport/camera_scene.hpp"
#include "ui/partials/camera_gizmo.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;
using Command = editor::CameraWidgetCommand;
using mathlib::Vec3;

class CameraControl : public testing::InterfaceTest {
 protected:
  CameraControl() {
    state->editor.initial_setup.reset();
    state->sync_viewport_states();
    show();
  }
  // The centre of panel 0's control, logical pixels.
  std::pair<float, float> centre() {
    const tk::Node* v0 = h.find("v0");
    const tk::Node* gizmo = v0 ? find_in(*v0, "camera_gizmo") : nullptr;
    EXPECT_NE(gizmo, nullptr);
    return gizmo ? testing::centre(*gizmo) : std::pair{0.0f, 0.0f};
  }
  static const tk::Node* find_in(const tk::Node& n, std::string_view id) {
    if (n.id_hash == tk::Node().with_id(id).id_hash) return &n;
    for (const tk::Node& c : n.children)
      if (const tk::Node* f = find_in(c, id)) return f;
    return nullptr;
  }
  // The widget commands posted since the last look, each handed to the core
  // (the other messages are dropped).
  std::vector<editor::ViewportCameraScroll> commands() {
    std::vector<editor::ViewportCameraScroll> out;
    for (auto& m : h.take_queued())
      if (const editor::EditorAction* a = editor::editor_action_of(*m))
        if (const auto* c = a->get_if<editor::ViewportCameraScroll>()) {
          out.push_back(*c);
          state->handle_message(*m, {});
        }
    return out;
  }
  const mathlib::camera::Camera& camera() { return state->model.layout.panels[0].camera_3d.camera; }
  void run_frames(int n) {
    for (int i = 0; i < n; ++i) state->tick(1.0 / 60.0, {});
  }
};

void expect_near(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// Without the core state, beyond the panel list and for a panel that does
// not show the 3D scene the control shows the default camera; a 3D panel
// shows its own.
TEST_F(CameraControl, ItShowsThePanelsCameraOrTheDefaultOne) {
  state->model.layout.panels.push_back(core::model::new_panel());
  state->model.layout.panels[1].content = core::model::ViewportSceneContent::Uv2d;
  state->model.layout.panels[0].camera_3d.camera.position = {1, 2, 3};
  struct Row {
    const tk::AppState* state;
    std::size_t panel;
    Vec3 position;
  } rows[] = {{nullptr, 0, {0, 0, 5}}, {state.get(), 5, {0, 0, 5}}, {state.get(), 1, {0, 0, 5}},
              {state.get(), 0, {1, 2, 3}}};
  for (const Row& r : rows) {
    const core::model::ViewportCamera3D shown = partials::panel_camera_getter(r.state, r.panel);
    EXPECT_EQ(shown.camera.position, r.position) << r.panel;
    if (r.position == Vec3{0, 0, 5}) {
      EXPECT_EQ(shown.camera.forward, (Vec3{0, 0, -1}));
      EXPECT_EQ(shown.camera.up, (Vec3{0, 1, 0}));
      EXPECT_EQ(shown.camera.near, 0.01f);
      EXPECT_EQ(shown.camera.far, 100.0f);
      const auto* p = std::get_if<mathlib::camera::Perspective>(&shown.camera.projection);
      ASSERT_NE(p, nullptr);
      EXPECT_FLOAT_EQ(p->fov_y, 32.0f * 3.14159265f / 180.0f);
      EXPECT_EQ(shown.origin, (Vec3{0, 0, 0}));
    }
  }
}

// Looking along -Z with +Y up, the X handle lies right of the centre and the
// Y handle above it, each 0.32 of the 96-pixel control away, in the axis
// colours.
TEST_F(CameraControl, TheDefaultCameraPutsXRightAndYUp) {
  h.push_layer(toolkit::testing::layer_of("gizmo", [] {
    std::vector<tk::Node> v;
    v.push_back(partials::build_camera_gizmo(5));
    return v;
  }, {{10, 10}}));
  h.settle();
  struct Row {
    std::uint32_t rgba;  // red in the lowest byte
    float dx, dy;
  } rows[] = {{0xFF4646BEu, 30.72f, 0}, {0xFF509655u, 0, -30.72f}};
  const std::vector<toolkit::draw::Shape> shapes = h.shapes_of("camera_gizmo");
  for (const Row& r : rows) {
    bool found = false;
    for (const auto& s : shapes) {
      if (s.type != static_cast<std::uint8_t>(toolkit::draw::ShapeType::Circle) || s.color_primary != r.rgba) continue;
      found = true;
      EXPECT_NEAR(s.x + s.w / 2.0f, 10 + 48 + r.dx, 1.0f);
      EXPECT_NEAR(s.y + s.h / 2.0f, 10 + 48 + r.dy, 1.0f);
    }
    EXPECT_TRUE(found) << std::hex << r.rgba;
  }
}

// A tap on the Y handle asks for the view along -Y (from above),
// orthographic; the camera travels there keeping its distance from the
// origin, and the viewport renders through it.
TEST_F(CameraControl, ATapOnTheYHandleTravelsToTheViewFromAbove) {
  const auto [x, y] = centre();
  const float distance = mathlib::length(camera().position - state->model.layout.panels[0].camera_3d.origin);
  h.tap(x, y - 30.72f);
  const auto posted = commands();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].panel, 0u);
  EXPECT_EQ(posted[0].command.kind, Command::Kind::AxisView);
  EXPECT_EQ(posted[0].command.mode, 1) << "the Y axis";
  EXPECT_EQ(posted[0].command.flags, 1) << "along its negative direction";
  EXPECT_EQ(posted[0].command.option, 1) << "the control's click flag";
  run_frames(30);
  const Vec3 origin = state->model.layout.panels[0].camera_3d.origin;
  expect_near(mathlib::normalize_or_zero(camera().forward), {0, -1, 0}, "looking down");
  EXPECT_NEAR(mathlib::length(camera().position - origin), distance, 1e-3f);
  EXPECT_TRUE(std::holds_alternative<mathlib::camera::Orthographic>(camera().projection));
  EXPECT_EQ(state->render.viewports[0].render_camera.position, camera().position);
  EXPECT_TRUE(core::state::viewport::panel_runtime(state->model.layout.panels[0]).controller.is_idle());
}

// A drag posts one begin, one move per pointer sample past the threshold
// and one end with the begin's track; the camera orbits its origin.
TEST_F(CameraControl, ADragOrbitsTheCameraWithOneCommandPerSample) {
  const auto [x, y] = centre();
  const Vec3 before = camera().forward;
  const float distance = mathlib::length(camera().position - state->model.layout.panels[0].camera_3d.origin);
  h.press(x + 10, y + 20);
  h.move(x + 12, y + 20);
  EXPECT_TRUE(commands().empty()) << "within the drag threshold";
  h.move(x + 22, y + 20);
  h.move(x + 32, y + 20);
  h.move(x + 42, y + 24);
  h.release(x + 42, y + 24);
  const auto posted = commands();
  std::vector<Command::Kind> kinds;
  for (const auto& c : posted) kinds.push_back(c.command.kind);
  EXPECT_EQ(kinds, (std::vector<Command::Kind>{Command::Kind::Begin, Command::Kind::Velocity, Command::Kind::Velocity,
                                               Command::Kind::Velocity, Command::Kind::End}));
  ASSERT_EQ(posted.size(), 5u);
  EXPECT_EQ(posted[0].command.mode, posted[4].command.mode) << "the same track";
  EXPECT_EQ(posted[1].command.velocity, (mathlib::Vec2{10, 0}));
  EXPECT_EQ(posted[3].command.velocity, (mathlib::Vec2{10, 4}));
  EXPECT_NE(camera().forward, before) << "the camera turned";
  EXPECT_NEAR(mathlib::length(camera().position - state->model.layout.panels[0].camera_3d.origin), distance, 1e-3f);
  EXPECT_TRUE(core::state::viewport::panel_runtime(state->model.layout.panels[0]).controller.is_idle()) << "the end let it go";
}

// Over a handle the pointing hand, over the rest of the panel the crosshair.
TEST_F(CameraControl, AHandleShowsThePointingHand) {
  const auto [x, y] = centre();
  h.hover(x + 30.72f, y);
  EXPECT_EQ(h.platform().cursors.back(), static_cast<std::uint32_t>(tk::CursorKind::PointingHand));
  h.hover(x - 150, y + 150);
  EXPECT_EQ(h.platform().cursors.back(), static_cast<std::uint32_t>(tk::CursorKind::Crosshair));
}

}  // namespace
}  // namespace ui
