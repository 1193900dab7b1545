// The modals driven by pointer samples edit the brush values and the stencil
// without history.

#include "core/state/tests/interaction_fixture.hpp"

namespace core::state {
namespace {

using namespace interaction_fixture;

// ---------------------------------------------------------------------------
// Modals

TEST_F(Interaction, AFlowModalFollowsThePointerByTwoHundredPixelsPerRange) {
  struct Row {
    bool vertical;
    Vec2 to;
    float flow;
  } rows[] = {
      {false, {110, 10}, 0.8f}, {false, {310, 10}, 1.0f}, {false, {-200, 10}, 0.0f}, {true, {10, -90}, 0.8f},
  };
  for (const Row& r : rows) {
    set_modal_behaviour(false, r.vertical);
    state->editor.global_tool_state.flow.set(0.3f);
    const auto stamp = state->editor.global_tool_state.flow.stamp();
    state->apply(editor::BeginModal{ModalKind::Flow});
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle) << "armed only";
    lines->clear();
    pointer(10, 10, Press);
    ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
    ASSERT_FALSE(lines->empty());
    EXPECT_EQ(lines->front(), "Start modal runtime: Flow");
    pointer(r.to.x, r.to.y, Move);
    EXPECT_NEAR(state->editor.global_tool_state.flow.get(), r.flow, 1e-6f);
    EXPECT_EQ(state->editor.global_tool_state.flow.stamp(), stamp) << "modals keep the stamp";
    state->editor.pointer_modal_flag = true;
    pointer(r.to.x, r.to.y, Release);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
    EXPECT_FALSE(state->editor.pointer_modal_flag);
    state->apply(editor::CancelModal{});
    EXPECT_FALSE(state->editor.pending_modal);
    EXPECT_EQ(painted(), 0) << "a modal press paints nothing";
  }
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, TweakStepsDriveOnlyATweakModal) {
  pointer(3, 3, Hover);
  state->editor.global_tool_state.flow.set(0.3f);
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_EQ(state->editor.global_tool_state.flow.get(), 0.3f) << "idle: nothing";

  state->apply(editor::BeginModalAtCenter{ModalKind::Flow});
  ASSERT_EQ(state->editor.interaction, InteractionState::TweakModal);
  EXPECT_EQ(state->editor.running_modal()->start_position, (Vec2{8, 8})) << "the viewport's centre";
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.8f, 1e-6f);
  state->apply(editor::TweakDrag{50.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f) << "a distance from the start";
  pointer(200, 3, Move);
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f) << "pointer samples do not drive it";
  state->apply(editor::EndTweak{});
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);

  // A key's modal is driven by the pointer: tweak steps leave it.
  set_modal_behaviour(true, false);
  state->apply(editor::BeginModal{ModalKind::Flow});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
  state->apply(editor::TweakDrag{100.0f});
  EXPECT_NEAR(state->editor.global_tool_state.flow.get(), 0.55f, 1e-6f);
}

TEST_F(Interaction, StencilModalsMoveTurnAndScaleTheStencil) {
  set_modal_behaviour(true, false);
  pointer(12, 8, Hover);  // 4 pixels right of the centre (8, 8)
  state->apply(editor::BeginModal{ModalKind::StencilPosition});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal) << "starts at once at the last sample";
  pointer(15, 4, Hover);
  const viewport::Viewport& v = state->render.viewports[0];
  EXPECT_EQ(v.stencil_offset, (Vec2{3, -4}));
  state->apply(editor::CancelModal{});
  EXPECT_EQ(state->editor.interaction, InteractionState::Idle);

  state->apply(editor::BeginModal{ModalKind::StencilRotation});
  ASSERT_EQ(state->editor.interaction, InteractionState::PointerModal);
  // Centre (8 + 3, 8 - 4); the start lies at (15, 4), 4 right and 0 up of it.
  pointer(11, 12, Hover);  // a quarter turn, twice as far
  EXPECT_NEAR(v.stencil_rotation, std::acos(0.0f), 1e-5f);
  EXPECT_NEAR(v.stencil_scale, 400.0f, 1e-3f);
  pointer(11.5f, 4, Hover);  // back onto the start's side, an eighth as far
  EXPECT_NEAR(v.stencil_rotation, 0.0f, 1e-5f);
  EXPECT_NEAR(v.stencil_scale, 25.0f, 1e-3f);
  state->apply(editor::CancelModal{});

  // Starting at the centre itself: the start distance counts as 0.001 and
  // the scale never falls below 1.
  pointer(11, 4, Hover);
  state->apply(editor::BeginModal{ModalKind::StencilRotation});
  pointer(11, 4, Hover);
  EXPECT_EQ(v.stencil_scale, 1.0f);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

TEST_F(Interaction, ARadiusModalMeasuresAtTheSurfaceOrTheOrigin) {
  set_modal_behaviour(true, false);
  auto& radius = state->editor.global_tool_state.radius[0];
  // Orthographic, 1 unit across 16 pixels: 0.1 is 1.6 pixels; 8 more pixels
  // make 9.6 pixels, 0.6 units.
  radius.set(0.1f);
  pointer(4, 4, Hover);
  state->apply(editor::BeginModal{ModalKind::Radius});
  pointer(12, 4, Hover);
  EXPECT_NEAR(radius.get(), 0.6f, 1e-5f);
  state->apply(editor::CancelModal{});

  // A perspective camera with the world origin behind it, over a pixel that
  // shows no surface: the radius becomes 1e-4.
  // The panel's camera: every action's display step copies it into the
  // viewport.
  auto& camera = state->model.layout.panels[0].camera_3d.camera;
  camera = mathlib::camera::Camera{};
  camera.position = {0, 0, -5};
  camera.forward = {0, 0, -1};
  state->render.viewports[0].render_camera = camera;
  state->render.viewports[0].tool_blit_slots[0].pixels[0].triangle = tool::ToolBlitPixel::kNoTriangle;
  pointer(0, 0, Hover);
  state->apply(editor::BeginModal{ModalKind::Radius});
  EXPECT_EQ(radius.get(), 1e-4f);
}

TEST_F(Interaction, AReferenceBoardPressSamplesTheTopmostImage) {
  // Two 2 x 2 images of scale 4: A over [-4, 4) x [-4, 4), B over [0, 8) x
  // [-4, 4) (later, so on top). Each is red but for its bottom-left pixel.
  auto image = [](mathlib::Vec2 at, std::uint8_t value) {
    core::model::ImageReference r;
    r.resolution = {2, 2};
    r.pixels.assign(4, core::model::U8Color{value, 0, 0, 255});
    r.pixels[2] = core::model::U8Color{0, 0, value, 255};  // rows run from the top
    r.position = at;
    r.scale = 4.0f;
    return r;
  };
  auto& refs = state->model.references.images;
  refs.push_back(image({-4, -4}, 51));
  refs.push_back(image({0, -4}, 102));
  state->model.layout.panels[0].content = core::model::ViewportSceneContent::ReferenceBoard;
  // An orthographic board view 16 units across 16 pixels: pixel p lies at
  // 8 (2 p / 15 - 1) across and 8 (1 - 2 p / 15) up.
  auto& camera = state->render.viewports[0].render_camera;
  camera = mathlib::camera::Camera{};
  camera.position = {0, 0, 1};
  camera.projection = mathlib::camera::Orthographic{16.0f};
  struct Row {
    Vec2 pixel;  // board point in the comment
    float red, blue;
  } rows[] = {
      {{4.6875f, 4.6875f}, 0.2f, 0.0f},    // (-3, 3): A's top-left pixel
      {{4.6875f, 10.3125f}, 0.0f, 0.2f},   // (-3, -3): A's bottom-left pixel
      {{10.3125f, 10.3125f}, 0.0f, 0.4f},  // (3, -3): B lies on top of A
  };
  for (const Row& r : rows) {
    pointer(r.pixel.x, r.pixel.y, Press);
    pointer(r.pixel.x, r.pixel.y, Release);
    EXPECT_EQ(state->editor.interaction, InteractionState::Idle);
    const auto got = state->model.domains.custom[0].paint_color.borrow()->primary.get().rgba;
    EXPECT_NEAR(got.r, r.red, 1e-6f);
    EXPECT_NEAR(got.b, r.blue, 1e-6f);
    EXPECT_NEAR(got.a, 1.0f, 1e-6f);
  }
  EXPECT_EQ(painted(), 0);
  EXPECT_TRUE(state->history.undo_steps().empty());
}

}  // namespace
}  // namespace core::state
