// The viewport update step: what one panel's overlay lists hold after a
// frame's calls while hovering, during a stroke and for the stencil.

#include "core/state/tests/update_step_fixture.hpp"

namespace core::state {
namespace {

using namespace update_step_fixture;

// ---------------------------------------------------------------------------
// Tool cursors while hovering

TEST_F(UpdateStep, HoveringToolsShowTheirCursorOverTheSurface) {
  enum class Cursor { None, Ring, Triangle };
  struct Case {
    const char* name;
    // The index `of_kind` takes. It is not the variant index that `snapshot_of` takes further
    // down: the sampler is 7 here and 6 there, the triangle selection 11 and 10, the shape clip 5
    // and 4.
    std::uint8_t kind;
    Cursor cursor;
  };
  const Case cases[] = {
      {"paint brush", 0, Cursor::Ring},
      {"eraser", 1, Cursor::Ring},
      {"smooth", 2, Cursor::Ring},
      {"smudge", 3, Cursor::Ring},
      {"stamp", 9, Cursor::Ring},
      {"decal", 10, Cursor::Ring},
      {"triangle selection", 11, Cursor::Triangle},
      {"partial visibility", 13, Cursor::Triangle},
      {"fill", 14, Cursor::Triangle},
      {"gradient", 4, Cursor::None},
      {"shape clip", 5, Cursor::None},
      {"pixel pencil", 6, Cursor::None},
      {"sampler", 7, Cursor::None},
      {"filter", 8, Cursor::None},
  };
  for (const Case& c : cases) {
    // The same preset is both active and selected, so replacing its options in place switches the
    // tool for both. The state is not rebuilt between cases, so each pass also relies on the step
    // dropping the previous tool's shapes.
    tool->options = tool::ToolOptions::of_kind(c.kind);
    state->update_viewport(0);
    const Shapes s = shapes();
    EXPECT_TRUE(s.screen.empty()) << c.name;
    EXPECT_EQ(s.images, 0u) << c.name << ": no stencil chosen";
    if (c.cursor == Cursor::None) {
      EXPECT_TRUE(s.scene.empty()) << c.name;
      continue;
    }
    // Fatal on purpose: the checks below index `scene[0]`.
    ASSERT_EQ(s.scene.size(), 1u) << c.name;
    if (c.cursor == Cursor::Triangle) {
      // The hovered triangle's corners, white at alpha 192.
      EXPECT_EQ(s.scene[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop)) << c.name;
      EXPECT_EQ(s.scene[0].color, rgba(255, 255, 255, 192)) << c.name;
      // Four floats per corner: x, y, z and a fourth that is 0 here. The values are the fixture
      // mesh's three positions in index order.
      EXPECT_EQ(s.scene_points, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0})) << c.name;
      continue;
    }
    const draw::ParamsData& ring = s.scene[0];
    EXPECT_EQ(ring.draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Circle)) << c.name;
    EXPECT_EQ(ring.color, 0xFFFFFFFFu) << c.name << ": pointer value 0 is opaque white";
    EXPECT_EQ(ring.width, 1u) << c.name;
    EXPECT_EQ(ring.outline_width, 0u) << c.name;
    EXPECT_EQ(ring.depth_test_bias, -1.0f) << c.name;
    // Records hold view times model, so the list's view has to be taken out again before centre,
    // radius and facing can be read from the columns.
    const Mat4 m = model_of(ring, s.scene_view);
    // The centre is the position stored in the pick record under the pointer, `kHit`, and not a
    // point computed from the triangle's corners.
    EXPECT_NEAR(m.cols[3].x, kHit.x, 1e-4f) << c.name << ": centred on the picked point";
    EXPECT_NEAR(m.cols[3].y, kHit.y, 1e-4f) << c.name;
    EXPECT_NEAR(m.cols[3].z, kHit.z, 1e-4f) << c.name;
    // The length of the first column is the model's scale, which must equal `radius[0]` from the
    // fixture.
    EXPECT_NEAR(length3(m.cols[0]), 0.25f, 1e-4f) << c.name << ": the 3D panel's radius";
    // The mesh normals have length 2, so a z of 1 here shows that the interpolated normal was
    // brought to unit length first.
    EXPECT_NEAR(m.cols[2].z, 1.0f, 1e-5f) << c.name << ": facing the surface normal, normalised";
  }
}

// A second call of the frame starts from empty lists again.
TEST_F(UpdateStep, ASecondCallInOneFrameGivesTheSameLists) {
  state->update_viewport(0);
  const Shapes first = shapes();
  ASSERT_EQ(first.scene.size(), 1u);
  state->update_viewport(0);
  // Compares the records, vertices, image count and view transforms together. A step that appended
  // to the old lists would give two rings here.
  EXPECT_EQ(shapes(), first);
}

TEST_F(UpdateStep, ThePointerValueFadesTheRing) {
  struct Case {
    float value;
    std::uint32_t alpha;
  };
  // The expected alpha is (1 - value) * 255, rounded, with the value held to 0..1: 0.5 gives 127.5
  // and so 128, 0.75 gives 63.75 and so 64, 3 counts as 1 and -1 as 0.
  for (const Case c : {Case{0.0f, 255}, Case{0.5f, 128}, Case{0.75f, 64}, Case{1.0f, 0}, Case{3.0f, 0},
                       Case{-1.0f, 255}}) {
    hover({12.5f, 20.5f}, 0, c.value);
    state->update_viewport(0);
    const Shapes s = shapes();
    ASSERT_EQ(s.scene.size(), 1u) << c.value;
    // All four channels carry the same number because the white is multiplied by its alpha.
    EXPECT_EQ(s.scene[0].color, rgba(c.alpha, c.alpha, c.alpha, c.alpha)) << c.value;
  }
}

// Whatever stops the step leaves the panel's lists empty, also when they
// held last call's cursor.
TEST_F(UpdateStep, NothingIsDrawnWhereTheStepStops) {
  struct Case {
    const char* name;
    std::function<void(UpdateStep&)> arrange;
  };
  // The pointer past the right edge is chosen with care: x 76, y 19 in a 64 wide panel gives index
  // 19 * 64 + 76 = 1292, the same as x 12, y 20, which lies on the triangle. Without a check of x
  // against the width the lookup would wrap into the next row and find a hit.
  const Case cases[] = {
      {"pointer off the mesh", [](UpdateStep& t) { t.hover({40.5f, 20.5f}); }},
      {"pointer past the right edge", [](UpdateStep& t) { t.hover({float(kWidth) + 12.5f, 19.5f}); }},
      {"pointer in another panel", [](UpdateStep& t) { t.hover({12.5f, 20.5f}, 1); }},
      {"no hover sample", [](UpdateStep& t) { t.state->editor.last_hover_pointer.reset(); }},
      {"no active surface", [](UpdateStep& t) { t.state->model.surfaces.active_surface_idx.reset(); }},
      {"surface without texture set", [](UpdateStep& t) { t.state->model.surfaces.surfaces[0].texture_set_idx = 7; }},
      {"texture set without active layer", [](UpdateStep& t) { t.state->model.texture_sets[0].active_layer_idx = 9; }},
      {"no selected tool", [](UpdateStep& t) { t.state->editor.tools.selected.reset(); }},
      {"no pick records", [](UpdateStep& t) { t.view().tool_blit_slots.clear(); }},
      {"reference board", [](UpdateStep& t) {
         t.state->model.layout.panels[0].content = ViewportSceneContent::ReferenceBoard;
       }},
  };
  for (const Case& c : cases) {
    // Run again by hand for each case, so that only that case's own change separates the second
    // update from the first.
    SetUp();
    state->update_viewport(0);
    // Proves that a ring was there beforehand; otherwise empty lists afterwards would say nothing
    // about clearing.
    ASSERT_EQ(shapes().scene.size(), 1u) << c.name;
    c.arrange(*this);
    state->update_viewport(0);
    const Shapes s = shapes();
    EXPECT_TRUE(s.scene.empty() && s.screen.empty() && s.images == 0) << c.name;
  }
}

// A writer holding the tool's lock leaves the overlay empty and the step
// returns at once; so does a writer on the selected tool alone.
TEST_F(UpdateStep, AToolLockHeldForWritingLeavesThePanelEmptyWithoutWaiting) {
  state->update_viewport(0);
  ASSERT_EQ(shapes().scene.size(), 1u);
  {
    // The writer is held by the calling thread itself, so a step that waited for this lock could
    // never return.
    std::unique_lock writer(tool->lock);
    state->update_viewport(0);
    EXPECT_TRUE(shapes().scene.empty());
  }
  // From here the selected preset differs from the active one, whose lock stays free, so the next
  // block tests the selected preset's lock alone.
  auto other = tool::ToolPreset::create("brush", tool::ToolOptions::of_kind(0));
  state->editor.tools.selected = other;
  {
    std::unique_lock writer(other->lock);
    state->update_viewport(0);
    EXPECT_TRUE(shapes().scene.empty());
  }
  state->update_viewport(0);
  EXPECT_EQ(shapes().scene.size(), 1u) << "both locks free again";
}

// A UV panel measures the brush on the UV plane with its own radius.
TEST_F(UpdateStep, AUvPanelUsesTheUvPlaneAndItsRadius) {
  state->model.layout.panels[0].content = ViewportSceneContent::Uv2d;
  state->model.surfaces.uv_plane = model::surface::make_surface(state->model.surfaces.surfaces[0].source_mesh);
  // The assignment above replaced the whole plane, including the index the fixture had set, so it
  // must be set again afterwards.
  state->model.surfaces.uv_plane.texture_set_idx = 0;
  state->update_viewport(0);
  const Shapes s = shapes();
  ASSERT_EQ(s.scene.size(), 1u);
  // 0.5 is `radius[1]`; the 3D panel's 0.25 would show that the wrong entry was used.
  EXPECT_NEAR(length3(model_of(s.scene[0], s.scene_view).cols[0]), 0.5f, 1e-4f);

  // The triangle surface keeps its texture set, so the empty result depends on the plane's own
  // index.
  state->model.surfaces.uv_plane.texture_set_idx.reset();
  state->update_viewport(0);
  EXPECT_TRUE(shapes().scene.empty()) << "a UV plane without texture set shows no cursor";
}

// ---------------------------------------------------------------------------
// Tool strokes

TEST_F(UpdateStep, DuringAStrokeTheCursorFollowsTheStrokesSampleAndTool) {
  // Outside the 64 x 48 panel and off the mesh, yet the sampler's squares and the clip outline are
  // still expected for it.
  const PointerAnchor sample{{100.0f, 60.0f}, 0, 0};

  // The sample lies on the triangle, where hovering would draw a ring. `stroke_sources` overwrites
  // the fixture's single stroke record and returns a pointer to it, so each result must be used
  // before the next call.
  viewport::update_viewport(stroke_sources(snapshot_of<0>(), PointerAnchor{{12.5f, 20.5f}, 0, 0}), 0);
  EXPECT_TRUE(shapes().scene.empty()) << "no ring while painting";

  const auto sampler = snapshot_of<6>();
  // A reference into the shared snapshot: the edits below reach the later updates without building
  // a new one.
  auto& sampling = std::get<6>(sampler->tool);
  sampling.reference_color = mathlib::color::Color{1, 0, 0, 1};
  viewport::update_viewport(stroke_sources(sampler, sample), 0);
  EXPECT_TRUE(shapes().screen.empty()) << "one colour only";
  sampling.last_sample = mathlib::color::Color{0, 0.5f, 0, 0.5f};
  viewport::update_viewport(stroke_sources(sampler, sample), 0);
  Shapes s = shapes();
  // The boards fill records 0 to 127, so the two squares are at 128 and 129.
  ASSERT_EQ(s.screen.size(), 2u * 64u + 2u) << "two boards of 8 x 8 cells and the two squares";
  EXPECT_EQ(s.screen[128].color, rgba(255, 0, 0, 255));
  // The half green stays at 128 although alpha is also 0.5; multiplying by alpha once more would
  // give 64.
  EXPECT_EQ(s.screen[129].color, rgba(0, 128, 0, 128));
  // The left square from (76, 20) to (100, 44): its model places the unit
  // square there.
  const Mat4 left = model_of(s.screen[128], s.screen_view);
  // Relative to the sample at (100, 60), the square starts 24 left and 40 above and has sides of
  // 24.
  EXPECT_NEAR(left.cols[3].x, 76.0f, 1e-3f);
  EXPECT_NEAR(left.cols[3].y, 20.0f, 1e-3f);
  EXPECT_NEAR(left.cols[0].x, 24.0f, 1e-3f);
  // The board's first cell is light, its neighbour dark.
  EXPECT_EQ(s.screen[0].color, rgba(200, 200, 200, 255));
  EXPECT_EQ(s.screen[1].color, rgba(50, 50, 50, 255));
  // Record 8 starts the second run of eight cells. It is dark where record 0 is light, so the
  // pattern shifts by one from run to run.
  EXPECT_EQ(s.screen[8].color, rgba(50, 50, 50, 255));

  // Both colours and the hover pointer are still set, so the step must not fall back to the hover
  // position when the stroke has no sample.
  viewport::update_viewport(stroke_sources(sampler, std::nullopt), 0);
  EXPECT_TRUE(shapes().screen.empty()) << "no sample after the press yet";

  const auto selection = snapshot_of<10>();
  auto& area = std::get<10>(selection->tool);
  area.shape.lasso_points = {{10, 10}, {30, 10}, {20, 30}};
  viewport::update_viewport(stroke_sources(selection, PointerAnchor{{12.5f, 20.5f}, 0, 0}), 0);
  s = shapes();
  ASSERT_EQ(s.screen.size(), 1u) << "the selection area being drawn";
  EXPECT_EQ(s.screen[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop));
  EXPECT_TRUE(s.scene.empty());
  // The lasso points stay in place; the flag alone moves the result from the screen list to the
  // scene list.
  area.brush = true;
  viewport::update_viewport(stroke_sources(selection, PointerAnchor{{12.5f, 20.5f}, 0, 0}), 0);
  s = shapes();
  EXPECT_TRUE(s.screen.empty());
  ASSERT_EQ(s.scene.size(), 1u) << "a brushing selection outlines the triangle under the pointer";
  EXPECT_EQ(s.scene[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop));

  const auto clip = snapshot_of<4>();
  std::get<4>(clip->tool).shape.lasso_points = {{10, 10}, {30, 10}, {20, 30}};
  viewport::update_viewport(stroke_sources(clip, sample), 0);
  s = shapes();
  ASSERT_EQ(s.screen.size(), 1u);
  EXPECT_EQ(s.screen[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop));
  // Two floats per point, in the lasso's own pixel coordinates and order.
  EXPECT_EQ(s.screen_points, (std::vector<float>{10, 10, 30, 10, 20, 30}));
}

// ---------------------------------------------------------------------------
// The stencil

// A 200 x 100 stencil 50 pixels high, turned a quarter turn, its centre 10
// right of and 5 above the 64 x 48 panel's centre, at opacity 0.5.
TEST_F(UpdateStep, TheStencilQuadIsPlacedTurnedAndTintedByTheFrame) {
  auto texture = std::make_shared<asset::AssetCacheTexture>();
  texture->width = 200;
  texture->height = 100;
  auto frame = std::make_shared<tool::PaintContext>();
  frame->overlay_texture = texture;
  // Offset from the panel centre, angle in radians, height in pixels. The centre becomes (32 + 10,
  // 24 - 5) = (42, 19), and the texture's 2:1 shape makes the width 100.
  frame->stencil_placement = {{10.0f, -5.0f}, 1.5707964f, 50.0f};
  frame->stencil_opacity.overwrite(0.5f);
  viewport::CursorContext context = cursor_context({1, 1}, frame, true);
  state->update_viewport(0);  // sets the lists' view
  viewport::draw_stencil_overlay(context);
  {
    // The inner block ends this borrow before the update further down refills the lists.
    auto lists = view().overlay_lists.borrow();
    ASSERT_EQ(lists->images.draws().size(), 1u);
    const draw::ImageParams& p = lists->images.params()[0];
    EXPECT_EQ(p.color, rgba(128, 128, 128, 128));
    const Mat4 model = mathlib::inverse(lists->images.view_transform()) * Mat4::from_cols_array(p.transform.data());
    // Unit-square corners: the 100 x 50 quad about (42, 19), turned so
    // that its width runs down the screen.
    const std::pair<Vec3, Vec3> corners[] = {
        {{0, 0, 0}, {67, -31, 0}}, {{1, 0, 0}, {67, 69, 0}}, {{0, 1, 0}, {17, -31, 0}}, {{1, 1, 0}, {17, 69, 0}}};
    // For corner (0, 0) the offset from the centre is (-50, -25); the quarter turn maps (x, y) to
    // (-y, x), giving (25, -50), and adding (42, 19) gives (67, -31).
    for (const auto& [unit, want] : corners) {
      const Vec3 got = mathlib::transform_point(model, unit);
      EXPECT_NEAR(got.x, want.x, 1e-3f) << unit.x << "," << unit.y;
      EXPECT_NEAR(got.y, want.y, 1e-3f) << unit.x << "," << unit.y;
    }
  }

  context.hovering = false;
  // Empties the lists first, so the quad drawn above cannot be counted again.
  state->update_viewport(0);
  viewport::draw_stencil_overlay(context);
  EXPECT_EQ(view().overlay_lists.borrow()->images.draws().size(), 0u) << "no stencil during a stroke";
}

}  // namespace
}  // namespace core::state
