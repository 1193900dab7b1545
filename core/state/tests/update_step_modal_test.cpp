// The viewport update step: the running modal's feedback in its panel.

#include "core/state/tests/update_step_fixture.hpp"

namespace core::state {
namespace {

using namespace update_step_fixture;

// ---------------------------------------------------------------------------
// Modal feedback

class ModalFeedback : public UpdateStep {
 protected:
  ViewportUpdateSources modal_sources(ModalKind kind, Vec2 start, Vec2 current) {
    modal_record = modal::ModalRuntime{};
    modal_record.kind = kind;
    modal_record.panel = 0;
    modal_record.start_position = start;
    modal_record.current_position = current;
    modal_record.start_color = {0.2f, 0.4f, 0.6f, 1.0f};
    modal_record.start_radius = 0.5f;
    modal_record.start_flow = 0.25f;
    ViewportUpdateSources s = sources();
    s.modal = &modal_record;
    return s;
  }

  modal::ModalRuntime modal_record;

  // The segments of the screen list as (record, first point, second point).
  struct Segment {
    std::uint32_t width;
    std::uint32_t outline;
    std::uint32_t color;
    Vec2 a, b;
  };
  std::vector<Segment> segments() {
    const Shapes s = shapes();
    std::vector<Segment> out;
    for (const auto& r : s.screen) {
      const float* p = s.screen_points.data() + 2 * r.base_vertex;
      out.push_back({r.width, r.outline_width, r.color, {p[0], p[1]}, {p[2], p[3]}});
    }
    return out;
  }
};

TEST_F(ModalFeedback, FlowShowsTrackTicksBarAndCaps) {
  const std::uint32_t grey = rgba(77, 77, 77, 77), blue = rgba(0, 100, 200, 255), white = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    Vec2 current;
    bool vertical;
    std::optional<float> bar;  // half length
  };
  // start_flow 0.25; 200 pixels cover the range.
  const Case cases[] = {
      {"unchanged", {40, 30}, false, 37.5f},
      {"dragged right to full", {290, 30}, false, 150.0f},
      {"dragged left to empty", {-50, 30}, false, std::nullopt},
      {"vertical: up adds", {40, -70}, true, 150.0f * 0.75f},
      {"vertical: sideways is nothing", {400, 30}, true, 37.5f},
  };
  for (const Case& c : cases) {
    ViewportUpdateSources s = modal_sources(ModalKind::Flow, {40, 30}, c.current);
    s.vertical_tweak = c.vertical;
    viewport::update_viewport(s, 0);
    const auto segs = segments();
    ASSERT_EQ(segs.size(), c.bar ? 9u : 8u) << c.name;
    EXPECT_TRUE(shapes().scene.empty()) << c.name << ": no cursor beside the feedback";
    EXPECT_EQ(segs[0].a, (Vec2{-110, 30})) << c.name;
    EXPECT_EQ(segs[0].b, (Vec2{190, 30})) << c.name;
    EXPECT_EQ(segs[0].color, grey) << c.name;
    const float ticks[] = {-150, -75, 0, 75, 150};
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(segs[1 + k].a, (Vec2{40 + ticks[k], 25})) << c.name;
      EXPECT_EQ(segs[1 + k].width, 2u) << c.name;
    }
    std::size_t next = 6;
    if (c.bar) {
      EXPECT_NEAR(segs[6].a.x, 40 - *c.bar, 1e-3f) << c.name;
      EXPECT_NEAR(segs[6].b.x, 40 + *c.bar, 1e-3f) << c.name;
      EXPECT_EQ(segs[6].width, 6u) << c.name;
      EXPECT_EQ(segs[6].outline, 2u) << c.name;
      EXPECT_EQ(segs[6].color, blue) << c.name;
      next = 7;
    }
    EXPECT_EQ(segs[next].a, (Vec2{-110, 25})) << c.name;
    EXPECT_EQ(segs[next + 1].b, (Vec2{190, 35})) << c.name;
    EXPECT_EQ(segs[next].color, white) << c.name;
  }
}

// A UV panel's orthographic camera is 10 units wide over 64 pixels: 6.4
// pixels per unit.
TEST_F(ModalFeedback, RadiusShowsTheStartAndTheNewRadiusInPixels) {
  state->model.layout.panels[0].content = ViewportSceneContent::Uv2d;
  state->model.layout.panels[0].camera_2d.camera.size = 10.0f;
  ViewportUpdateSources s = modal_sources(ModalKind::Radius, {40, 30}, {60, 30});
  s.radius_from_drag = [](const modal::ModalRuntime& m) -> std::optional<float> {
    EXPECT_EQ(m.current_position, (Vec2{60, 30}));
    return 1.25f;
  };
  viewport::update_viewport(s, 0);
  Shapes got = shapes();
  ASSERT_EQ(got.screen.size(), 2u);
  const Mat4 start = model_of(got.screen[0], got.screen_view);
  const Mat4 now = model_of(got.screen[1], got.screen_view);
  EXPECT_NEAR(start.cols[3].x, 40.0f, 1e-3f);
  EXPECT_NEAR(start.cols[0].x, 0.5f * 6.4f, 1e-3f);
  EXPECT_EQ(got.screen[0].width, 2u);
  EXPECT_EQ(got.screen[0].outline_width, 0u);
  EXPECT_EQ(got.screen[0].color, rgba(77, 77, 77, 77));
  EXPECT_NEAR(now.cols[0].x, 1.25f * 6.4f, 1e-3f);
  EXPECT_EQ(got.screen[1].width, 4u);
  EXPECT_EQ(got.screen[1].outline_width, 2u);
  EXPECT_EQ(got.screen[1].color, rgba(0, 100, 200, 255));

  // A panel without width measures nothing: both circles have radius 0.
  view().render_size = {0, kHeight};
  viewport::update_viewport(s, 0);
  got = shapes();
  ASSERT_EQ(got.screen.size(), 2u);
  EXPECT_EQ(got.screen[0].xform_projection[0], 0.0f);
  EXPECT_EQ(got.screen[1].xform_projection[0], 0.0f);
}

// The 3D panel's default camera (32 degrees from (0, 0, 5) down -Z): the
// start pixel over the triangle measures depth at the picked point, one
// over nothing at the world origin; the origin behind the camera gives 0.
TEST_F(ModalFeedback, RadiusDepthComesFromThePickedPointOrTheOrigin) {
  const float aspect = float(kWidth) / float(kHeight);
  struct Case {
    const char* name;
    Vec2 start;
    Vec3 camera_position;
    float depth;  // 0: behind
  };
  const Case cases[] = {
      {"over the triangle", {12.5f, 20.5f}, {0, 0, 5}, 5.0f - kHit.z},
      {"over nothing", {40.5f, 20.5f}, {0, 0, 5}, 5.0f},
      {"origin behind the camera", {40.5f, 20.5f}, {0, 0, -1}, 0.0f},
  };
  for (const Case& c : cases) {
    auto& camera = state->model.layout.panels[0].camera_3d.camera;
    camera.position = c.camera_position;
    camera.forward = {0, 0, -1};
    camera.up = {0, 1, 0};
    camera.projection = mathlib::camera::Perspective{0.5585053f};
    ViewportUpdateSources s = modal_sources(ModalKind::Radius, c.start, c.start);
    s.radius_from_drag = [](const modal::ModalRuntime&) -> std::optional<float> { return 0.5f; };
    viewport::update_viewport(s, 0);
    const Shapes got = shapes();
    ASSERT_EQ(got.screen.size(), 2u) << c.name;
    const float want =
        c.depth == 0.0f ? 0.0f : 0.5f * float(kWidth) / (c.depth * aspect * std::tan(0.5585053f / 2.0f) * 2.0f);
    EXPECT_NEAR(model_of(got.screen[0], got.screen_view).cols[0].x, want, 1e-3f) << c.name;
  }
}

// The sampler modal shows the board colour beside the starting one; over
// an empty part of the board it goes on as without a modal.
TEST_F(ModalFeedback, SamplerSwatchOrTheCursorWithoutAHit) {
  ViewportUpdateSources s = modal_sources(ModalKind::ReferenceBoardSampler, {12.5f, 20.5f}, {50, 45});
  std::optional<mathlib::Vec4> board = mathlib::Vec4{1, 1, 1, 1};
  s.sample_reference_board = [&](std::size_t panel, Vec2 at) {
    EXPECT_EQ(panel, 0u);
    EXPECT_EQ(at, (Vec2{50, 45}));
    return board;
  };
  viewport::update_viewport(s, 0);
  Shapes got = shapes();
  ASSERT_EQ(got.screen.size(), 130u);
  EXPECT_EQ(got.screen[128].color, rgba(51, 102, 153, 255)) << "the colour at the start";
  EXPECT_EQ(got.screen[129].color, 0xFFFFFFFFu) << "the board's";
  EXPECT_TRUE(got.scene.empty());

  board.reset();
  viewport::update_viewport(s, 0);
  got = shapes();
  EXPECT_TRUE(got.screen.empty());
  EXPECT_EQ(got.scene.size(), 1u) << "the brush ring as without a modal";
}

// The core state's running modal reaches the step; once the slot is idle
// again the cursor is back.
TEST_F(ModalFeedback, TheCoreStatesRunningModalIsShown) {
  modal::ModalRuntime flow;
  flow.kind = ModalKind::Flow;
  flow.start_position = {40, 30};
  flow.current_position = {40, 30};
  flow.start_flow = 1.0f;
  state->editor.interaction = modal::InteractionState::PointerModal;
  state->editor.interaction_record = flow;
  state->update_viewport(0);
  auto segs = segments();
  ASSERT_EQ(segs.size(), 9u);
  EXPECT_EQ(segs[6].a, (Vec2{-110, 30})) << "full flow fills the track";
  EXPECT_TRUE(shapes().scene.empty());

  state->editor.interaction = modal::InteractionState::Idle;
  state->update_viewport(0);
  EXPECT_TRUE(shapes().screen.empty());
  EXPECT_EQ(shapes().scene.size(), 1u);
}

// Modals without feedback leave the cursor; feedback that can be made shows
// in the modal's panel only, once, and every other panel stays empty.
TEST_F(ModalFeedback, FeedbackShowsInItsPanelAloneAndOnce) {
  for (const ModalKind kind : {ModalKind::StencilPosition, ModalKind::StencilRotation,
                               ModalKind::SurfaceActivateFocus}) {
    viewport::update_viewport(modal_sources(kind, {1, 1}, {2, 2}), 0);
    EXPECT_EQ(shapes().scene.size(), 1u) << int(kind) << ": the cursor stays";
    EXPECT_TRUE(shapes().screen.empty()) << int(kind);
  }

  state->model.layout.panels.push_back(state->model.layout.panels[0]);
  state->render.viewports.resize(2);
  prepare(view(1));
  hover({12.5f, 20.5f}, 1);
  ViewportUpdateSources s = modal_sources(ModalKind::Flow, {40, 30}, {40, 30});
  for (int frame = 0; frame < 2; ++frame) {
    for (std::size_t panel : {0u, 1u, 0u, 1u}) viewport::update_viewport(s, panel);
    EXPECT_EQ(shapes(0).screen.size(), 9u) << "each feedback shape once";
    const Shapes other = shapes(1);
    EXPECT_TRUE(other.scene.empty() && other.screen.empty()) << "no cursor in the other panel";
  }

  // The modal panel's cell in use: no feedback, every panel as without it.
  {
    auto held = view(0).overlay_lists.borrow();
    viewport::update_viewport(s, 1);
  }
  EXPECT_EQ(shapes(1).scene.size(), 1u);
}

}  // namespace
}  // namespace core::state
