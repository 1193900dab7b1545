// The viewport update step: the symmetry-origin gizmo under the pointer.

#include "core/state/tests/update_step_fixture.hpp"

namespace core::state {
namespace {

using namespace update_step_fixture;

// ---------------------------------------------------------------------------
// The symmetry-origin gizmo

// A 640 x 480 panel seen by the default render camera (32 degrees from
// (0, 0, 5) down -Z): the symmetry origin at the world origin lands on
// pixel (319.5, 239.5), the X axis runs right and Y up on screen, Z points
// at the viewer.
class SymmetryCursor : public UpdateStep {
 public:
  void SetUp() override {
    UpdateStep::SetUp();
    auto& v = view();
    v.render_size = {640, 480};
    v.logical_size = {640, 480};
    v.render_camera = viewport::Viewport::default_render_camera();
    tool::resize_tool_blit_slots(v.tool_blit_slots, 0, v.render_size);
    tool::resize_tool_blit_slots(v.tool_blit_slots, 1, v.render_size);
    v.tool_blit_slots[0].pixels.assign(640u * 480u, tool::ToolBlitPixel{});
    auto lists = v.overlay_lists.borrow_mut();
    lists->render_size = {640, 480};
    lists->camera = v.render_camera;
    tool->options = tool::ToolOptions::of_kind(12);
  }

  void draw(const gizmo::gizmo::TransformGizmo& gizmo, Vec2 pointer, bool hovering = true,
            std::optional<gizmo::gizmo::GizmoHandle> dragged = std::nullopt) {
    hover(pointer);
    state->update_viewport(0);  // empties the lists and sets their views
    viewport::CursorContext context = cursor_context(pointer, nullptr, hovering);
    if (auto lists = view().overlay_lists.try_borrow_mut()) (*lists)->clear();
    viewport::draw_symmetry_gizmo(gizmo, dragged, context);
  }

  std::uint8_t highlighted_axis() {
    return model::surface::surface_runtime(state->model.surfaces.surfaces[0]).hovered_symmetry_axis;
  }

  static std::vector<std::uint32_t> widths(const std::vector<draw::ParamsData>& records, draw::DrawMode mode) {
    std::vector<std::uint32_t> out;
    for (const auto& r : records)
      if (r.draw_mode == static_cast<std::uint32_t>(mode)) out.push_back(r.width);
    return out;
  }
};

// With the preset gizmo (translation and the rings on, the knob group off)
// the handle under the pointer is the only one drawn lit.
TEST_F(SymmetryCursor, TheHoveredHandleAloneIsLit) {
  const auto preset = gizmo::gizmo::TransformGizmo::symmetry_origin();
  const std::uint32_t clear = 0, hover_grey = rgba(10, 10, 10, 10);
  struct Case {
    const char* name;
    Vec2 pointer;
    std::uint32_t disc_color;
    std::uint32_t centre_width;
    std::vector<std::uint32_t> arrow_widths;  // X then Y; Z faces the viewer
  };
  const Case cases[] = {
      {"away from the gizmo", {600, 40}, clear, 6, {4, 4}},
      {"on the centre", {319.5f, 239.5f}, clear, 8, {4, 4}},
      {"on the X arrow", {380, 240}, clear, 6, {6, 4}},
      {"on the Y arrow", {320, 180}, clear, 6, {4, 6}},
      {"inside the disc only", {369.5f, 289.5f}, hover_grey, 6, {4, 4}},
  };
  for (const Case& c : cases) {
    draw(preset, c.pointer);
    const Shapes s = shapes();
    // Scene list: free-move disc, centre disc, the Z ring (X and Y are seen
    // edge-on), the screen ring.
    ASSERT_EQ(s.scene.size(), 4u) << c.name;
    EXPECT_EQ(s.scene[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Points)) << c.name;
    EXPECT_EQ(s.scene[0].width, 280u) << c.name;
    EXPECT_EQ(s.scene[0].color, c.disc_color) << c.name;
    EXPECT_EQ(s.scene[1].width, c.centre_width) << c.name;
    EXPECT_EQ(widths(s.scene, draw::DrawMode::Circle), (std::vector<std::uint32_t>{4, 4})) << c.name;
    EXPECT_EQ(widths(s.screen, draw::DrawMode::Segments), c.arrow_widths) << c.name;
    EXPECT_EQ(widths(s.screen, draw::DrawMode::Quad).size(), 0u) << c.name << ": knob group off";
  }
}

// Through the step: a hovered tool draws its options' gizmo, a stroke its
// own copy with the handle it drags.
TEST_F(SymmetryCursor, TheStepDrawsTheToolsOwnGizmo) {
  hover({600, 40});
  state->update_viewport(0);
  EXPECT_EQ(widths(shapes().screen, draw::DrawMode::Segments).size(), 2u) << "the X and Y arrows";
  tool->options.get_if<tool::SymmetryOptions>()->gizmo.translate_group = false;
  state->update_viewport(0);
  EXPECT_TRUE(widths(shapes().screen, draw::DrawMode::Segments).empty()) << "translation switched off";

  const auto stroke = snapshot_of<11>();
  std::get<11>(stroke->tool).pressed = gizmo::gizmo::GizmoHandle::ArrowX;
  viewport::update_viewport(stroke_sources(stroke, PointerAnchor{{400, 240}, 0, 0}), 0);
  const Shapes got = shapes();
  EXPECT_TRUE(got.screen.empty());
  EXPECT_EQ(widths(got.scene, draw::DrawMode::Segments).size(), 3u) << "the three axis lines";
}

// With the knob group on and the X arrow stretched through the knob, the
// knob (tested first) wins.
TEST_F(SymmetryCursor, TheViewKnobWinsOverAnArrowBeneathIt) {
  auto gizmo = gizmo::gizmo::TransformGizmo::symmetry_origin();
  gizmo.scale_group = true;
  gizmo.arrows[0].first_distance = 200.0f;
  auto& frame = state->model.surfaces.surfaces[0].symmetry.local_space;
  frame.cols[0] = {0.70710677f, 0.70710677f, 0.0f, 0.0f};
  frame.cols[1] = {-0.70710677f, 0.70710677f, 0.0f, 0.0f};
  const Vec2 knob{319.5f + 160.0f * 0.70710677f, 239.5f - 160.0f * 0.70710677f};
  draw(gizmo, knob);
  const Shapes s = shapes();
  const auto arrows = widths(s.screen, draw::DrawMode::Segments);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_EQ(arrows[0], 4u) << "the X arrow under the knob is not lit";
  // The knob is drawn last: an outline and a filled square of 14 pixels.
  ASSERT_GE(s.screen.size(), 2u);
  const Mat4 knob_square = model_of(s.screen.back(), s.screen_view);
  EXPECT_NEAR(knob_square.cols[0].x, 14.0f, 1e-3f);
  EXPECT_NEAR(knob_square.cols[3].x, knob.x - 7.0f, 1e-2f);

  gizmo.scale_group = false;
  draw(gizmo, knob);
  EXPECT_EQ(widths(shapes().screen, draw::DrawMode::Segments)[0], 6u) << "without the knob the arrow is hovered";
}

// While a handle is dragged only the three axis lines show, half the X
// arrow's 100 pixels long, and no mirror plane is highlighted.
TEST_F(SymmetryCursor, DraggingShowsOnlyTheAxes) {
  draw(gizmo::gizmo::TransformGizmo::symmetry_origin(), {319.5f, 239.5f}, false,
       gizmo::gizmo::GizmoHandle::Centre);
  const Shapes s = shapes();
  EXPECT_TRUE(s.screen.empty());
  ASSERT_EQ(s.scene.size(), 3u);
  const float per_pixel = 5.0f * (640.0f / 480.0f) * 2.0f * std::tan(0.5585053f / 2.0f) / 640.0f;
  const std::uint32_t colors[] = {rgba(190, 70, 70, 255), rgba(85, 150, 80, 255), rgba(75, 100, 190, 255)};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.scene[i].color, colors[i]);
    EXPECT_EQ(s.scene[i].width, 2u);
    EXPECT_EQ(s.scene[i].depth_test_bias, -1.0f);
    const float* p = s.scene_points.data() + 4 * s.scene[i].base_vertex;
    const float end[3] = {p[4], p[5], p[6]};
    EXPECT_NEAR(end[i], 50.0f * per_pixel, 1e-5f) << i;
  }
  EXPECT_EQ(highlighted_axis(), 4u);
}

// The mirror plane whose plane lies within ten texel steps of the pointer
// is highlighted while no handle is dragged.
TEST_F(SymmetryCursor, TheMirrorPlaneNearThePointerIsHighlighted) {
  state->model.surfaces.surfaces[0].symmetry.axis = {true, false, false};
  // Records whose surface points (v, 1 - u - v, 0) step 0.01 in x per
  // pixel: x = 0.01 (px - 100) near pixel 100.
  auto& pixels = view().tool_blit_slots[0].pixels;
  for (int y = 200; y < 203; ++y)
    for (int x = 90; x < 130; ++x)
      pixels[static_cast<std::size_t>(y * 640 + x)] = {{0.5f, 0.01f * float(x - 100)}, {}, 0, {}};
  struct Case {
    const char* name;
    Vec2 pointer;
    std::optional<gizmo::gizmo::GizmoHandle> dragged;
    std::uint8_t axis;
  };
  const Case cases[] = {
      {"on the plane", {100.5f, 201.5f}, std::nullopt, 0},
      {"nine steps off", {109.5f, 201.5f}, std::nullopt, 0},
      {"eleven steps off", {111.5f, 201.5f}, std::nullopt, 4},
      {"off the surface", {300.5f, 300.5f}, std::nullopt, 4},
      {"on the plane while dragging", {100.5f, 201.5f}, gizmo::gizmo::GizmoHandle::ArrowX, 4},
  };
  for (const Case& c : cases) {
    draw(gizmo::gizmo::TransformGizmo::symmetry_origin(), c.pointer, true, c.dragged);
    EXPECT_EQ(highlighted_axis(), c.axis) << c.name;
  }
  // The highlight is written even when the overlay cell is in use.
  auto held = view().overlay_lists.borrow();
  draw(gizmo::gizmo::TransformGizmo::symmetry_origin(), {100.5f, 201.5f});
  EXPECT_EQ(highlighted_axis(), 0u);
}

}  // namespace
}  // namespace core::state
