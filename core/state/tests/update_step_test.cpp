// The viewport update step: what one panel's overlay lists hold after a
// frame's calls, over the start-up document with one triangle surface and
// a viewport whose pick records show that triangle in a block of pixels.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/model/surface/runtime.hpp"
#include "core/state/testing/state_testing.hpp"
#include "core/state/tool/paint_context.hpp"
#include "core/state/tool/tool_state.hpp"
#include "core/state/tool/tool_step_snapshot.hpp"
#include "core/state/viewport/asset_textures.hpp"
#include "core/state/viewport/cursors.hpp"
#include "core/state/viewport/symmetry_cursor.hpp"
#include "gizmo/gizmo/transform.hpp"
#include "core/state/viewport/update_step.hpp"
#include "core/state/viewport/viewport.hpp"

namespace core::state {
namespace {

using core::model::ViewportSceneContent;
using editor::ModalKind;
using editor::PointerAnchor;
using mathlib::Mat4;
using mathlib::Vec2;
using mathlib::Vec3;
using viewport::ViewportUpdateSources;

constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// The pick records show the triangle in pixels 8 <= x < 24, 8 <= y < 24.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr Vec3 kHit{0.25f, -0.5f, 0.125f};

class UpdateStep : public testing::StateTest {
 public:
  void SetUp() override {
    state = start(true);
    open_startup_document(*state);
    auto& m = state->model;
    model::TriangleMesh mesh;
    mesh.positions = model::SharedArray<Vec3>(std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.indices = model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2});
    mesh.uvs = model::SharedArray<Vec2>(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}});
    // Tilted corner normals: their weighted sum is not of unit length.
    mesh.normals = model::SharedArray<Vec3>(std::vector<Vec3>{{0, 0, 2}, {0, 0, 2}, {0, 0, 2}});
    m.surfaces.surfaces.push_back(model::surface::make_surface(mesh));
    m.surfaces.surfaces[0].texture_set_idx = 0;
    m.surfaces.surfaces[0].symmetry.axis = {false, false, false};
    m.surfaces.active_surface_idx = 0;
    m.surfaces.uv_plane.texture_set_idx = 0;
    state->sync_viewport_states();
    for (auto& v : state->render.viewports) prepare(v);

    tool = tool::ToolPreset::create("brush", tool::ToolOptions::of_kind(0));
    state->editor.tools.active = tool;
    state->editor.tools.selected = tool;
    state->editor.global_tool_state.radius[0].overwrite(0.25f);
    state->editor.global_tool_state.radius[1].overwrite(0.5f);
    hover({12.5f, 20.5f});
  }

  static void prepare(viewport::Viewport& v) {
    v.render_size = {kWidth, kHeight};
    v.logical_size = {kWidth, kHeight};
    tool::resize_tool_blit_slots(v.tool_blit_slots, 1, v.render_size);
    auto& pixels = v.tool_blit_slots[0].pixels;
    pixels.assign(static_cast<std::size_t>(kWidth * kHeight), tool::ToolBlitPixel{});
    for (int y = 8; y < 24; ++y)
      for (int x = 8; x < 24; ++x)
        pixels[static_cast<std::size_t>(y * kWidth + x)] = {{0.25f, 0.5f}, {0.25f, 0.5f}, 0, kHit};
    auto lists = v.overlay_lists.borrow_mut();
    lists->render_size = {kWidth, kHeight};
    lists->display_scale = 1.0f;
  }

  void hover(Vec2 at, std::size_t panel = 0, float value = 0.0f) {
    state->editor.last_hover_pointer = PointerAnchor{at, panel, std::bit_cast<std::uint32_t>(value)};
  }

  viewport::Viewport& view(std::size_t panel = 0) { return state->render.viewports[panel]; }

  // A copy of the panel's lists' records.
  struct Shapes {
    std::vector<draw::ParamsData> scene;
    std::vector<draw::ParamsData> screen;
    std::vector<float> scene_points;
    std::vector<float> screen_points;
    std::size_t images = 0;
    Mat4 scene_view;
    Mat4 screen_view;
    friend bool operator==(const Shapes&, const Shapes&) = default;
  };
  Shapes shapes(std::size_t panel = 0) {
    auto l = view(panel).overlay_lists.borrow();
    return {l->scene.records(),  l->viewport.records(), l->scene.vertices(),         l->viewport.vertices(),
            l->images.draws().size(), l->scene.view_transform(), l->viewport.view_transform()};
  }

  // The sources as the core state gives them, for the interaction records
  // the state does not hold yet.
  ViewportUpdateSources sources() {
    return {state->model,
            state->render.viewports,
            state->assets,
            state->editor.global_tool_state,
            nullptr,
            nullptr,
            state->editor.last_hover_pointer,
            state->editor.tools.active,
            state->editor.tools.selected,
            false,
            {},
            {}};
  }

  // The context the step would hand to the cursor stage in panel 0 over the
  // triangle surface.
  viewport::CursorContext cursor_context(Vec2 pointer, std::shared_ptr<const tool::PaintContext> frame,
                                         bool hovering) {
    auto& m = state->model;
    return {
        .position = pointer,
        .panel = 0,
        .pointer_value = 0,
        .layer_size = {4, 4},
        .frame = std::move(frame),
        .viewport = view(),
        .target_surface = m.surfaces.surfaces[0],
        .active_surface = m.surfaces.surfaces[0],
        .texture_set = m.texture_sets[0],
        .selected_tool = *tool,
        .domains = m.domains,
        .content = ViewportSceneContent::Scene3d,
        .hovering = hovering,
    };
  }

  // A stroke's copy of the tool of variant `I`.
  template <std::size_t I>
  static std::shared_ptr<tool::ToolStepSnapshot> snapshot_of() {
    auto snapshot = std::make_shared<tool::ToolStepSnapshot>();
    snapshot->tool.emplace<I>();
    return snapshot;
  }

  // The sources during a stroke of `snapshot` whose latest sample is
  // `sample`.
  ViewportUpdateSources stroke_sources(std::shared_ptr<tool::ToolStepSnapshot> snapshot,
                                       std::optional<PointerAnchor> sample) {
    stroke_record = modal::ToolStroke{};
    stroke_record.last_sample = sample;
    stroke_record.snapshot = std::move(snapshot);
    ViewportUpdateSources s = sources();
    s.stroke = &stroke_record;
    return s;
  }

  std::unique_ptr<State> state;
  std::shared_ptr<tool::ToolPreset> tool;
  modal::ToolStroke stroke_record;
};

// The model matrix a record was built with (its transform over the list's
// view transform).
Mat4 model_of(const draw::ParamsData& record, const Mat4& view) {
  return mathlib::inverse(view) * Mat4::from_cols_array(record.xform_projection.data());
}

float length3(const mathlib::Vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// ---------------------------------------------------------------------------
// Tool cursors while hovering

TEST_F(UpdateStep, HoveringToolsShowTheirCursorOverTheSurface) {
  enum class Cursor { None, Ring, Triangle };
  struct Case {
    const char* name;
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
    tool->options = tool::ToolOptions::of_kind(c.kind);
    state->update_viewport(0);
    const Shapes s = shapes();
    EXPECT_TRUE(s.screen.empty()) << c.name;
    EXPECT_EQ(s.images, 0u) << c.name << ": no stencil chosen";
    if (c.cursor == Cursor::None) {
      EXPECT_TRUE(s.scene.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(s.scene.size(), 1u) << c.name;
    if (c.cursor == Cursor::Triangle) {
      // The hovered triangle's corners, white at alpha 192.
      EXPECT_EQ(s.scene[0].draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Loop)) << c.name;
      EXPECT_EQ(s.scene[0].color, rgba(255, 255, 255, 192)) << c.name;
      EXPECT_EQ(s.scene_points, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0})) << c.name;
      continue;
    }
    const draw::ParamsData& ring = s.scene[0];
    EXPECT_EQ(ring.draw_mode, static_cast<std::uint32_t>(draw::DrawMode::Circle)) << c.name;
    EXPECT_EQ(ring.color, 0xFFFFFFFFu) << c.name << ": pointer value 0 is opaque white";
    EXPECT_EQ(ring.width, 1u) << c.name;
    EXPECT_EQ(ring.outline_width, 0u) << c.name;
    EXPECT_EQ(ring.depth_test_bias, -1.0f) << c.name;
    const Mat4 m = model_of(ring, s.scene_view);
    EXPECT_NEAR(m.cols[3].x, kHit.x, 1e-4f) << c.name << ": centred on the picked point";
    EXPECT_NEAR(m.cols[3].y, kHit.y, 1e-4f) << c.name;
    EXPECT_NEAR(m.cols[3].z, kHit.z, 1e-4f) << c.name;
    EXPECT_NEAR(length3(m.cols[0]), 0.25f, 1e-4f) << c.name << ": the 3D panel's radius";
    EXPECT_NEAR(m.cols[2].z, 1.0f, 1e-5f) << c.name << ": facing the surface normal, normalised";
  }
}

// A second call of the frame starts from empty lists again.
TEST_F(UpdateStep, ASecondCallInOneFrameGivesTheSameLists) {
  state->update_viewport(0);
  const Shapes first = shapes();
  ASSERT_EQ(first.scene.size(), 1u);
  state->update_viewport(0);
  EXPECT_EQ(shapes(), first);
}

TEST_F(UpdateStep, ThePointerValueFadesTheRing) {
  struct Case {
    float value;
    std::uint32_t alpha;
  };
  for (const Case c : {Case{0.0f, 255}, Case{0.5f, 128}, Case{0.75f, 64}, Case{1.0f, 0}, Case{3.0f, 0},
                       Case{-1.0f, 255}}) {
    hover({12.5f, 20.5f}, 0, c.value);
    state->update_viewport(0);
    const Shapes s = shapes();
    ASSERT_EQ(s.scene.size(), 1u) << c.value;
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
    SetUp();
    state->update_viewport(0);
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
    std::unique_lock writer(tool->lock);
    state->update_viewport(0);
    EXPECT_TRUE(shapes().scene.empty());
  }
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
  state->model.surfaces.uv_plane.texture_set_idx = 0;
  state->update_viewport(0);
  const Shapes s = shapes();
  ASSERT_EQ(s.scene.size(), 1u);
  EXPECT_NEAR(length3(model_of(s.scene[0], s.scene_view).cols[0]), 0.5f, 1e-4f);

  state->model.surfaces.uv_plane.texture_set_idx.reset();
  state->update_viewport(0);
  EXPECT_TRUE(shapes().scene.empty()) << "a UV plane without texture set shows no cursor";
}

// ---------------------------------------------------------------------------
// Tool strokes

TEST_F(UpdateStep, DuringAStrokeTheCursorFollowsTheStrokesSampleAndTool) {
  const PointerAnchor sample{{100.0f, 60.0f}, 0, 0};

  viewport::update_viewport(stroke_sources(snapshot_of<0>(), PointerAnchor{{12.5f, 20.5f}, 0, 0}), 0);
  EXPECT_TRUE(shapes().scene.empty()) << "no ring while painting";

  const auto sampler = snapshot_of<6>();
  auto& sampling = std::get<6>(sampler->tool);
  sampling.reference_color = mathlib::color::Color{1, 0, 0, 1};
  viewport::update_viewport(stroke_sources(sampler, sample), 0);
  EXPECT_TRUE(shapes().screen.empty()) << "one colour only";
  sampling.last_sample = mathlib::color::Color{0, 0.5f, 0, 0.5f};
  viewport::update_viewport(stroke_sources(sampler, sample), 0);
  Shapes s = shapes();
  ASSERT_EQ(s.screen.size(), 2u * 64u + 2u) << "two boards of 8 x 8 cells and the two squares";
  EXPECT_EQ(s.screen[128].color, rgba(255, 0, 0, 255));
  EXPECT_EQ(s.screen[129].color, rgba(0, 128, 0, 128));
  // The left square from (76, 20) to (100, 44): its model places the unit
  // square there.
  const Mat4 left = model_of(s.screen[128], s.screen_view);
  EXPECT_NEAR(left.cols[3].x, 76.0f, 1e-3f);
  EXPECT_NEAR(left.cols[3].y, 20.0f, 1e-3f);
  EXPECT_NEAR(left.cols[0].x, 24.0f, 1e-3f);
  // The board's first cell is light, its neighbour dark.
  EXPECT_EQ(s.screen[0].color, rgba(200, 200, 200, 255));
  EXPECT_EQ(s.screen[1].color, rgba(50, 50, 50, 255));
  EXPECT_EQ(s.screen[8].color, rgba(50, 50, 50, 255));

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
  frame->stencil_placement = {{10.0f, -5.0f}, 1.5707964f, 50.0f};
  frame->stencil_opacity.overwrite(0.5f);
  viewport::CursorContext context = cursor_context({1, 1}, frame, true);
  state->update_viewport(0);  // sets the lists' view
  viewport::draw_stencil_overlay(context);
  {
    auto lists = view().overlay_lists.borrow();
    ASSERT_EQ(lists->images.draws().size(), 1u);
    const draw::ImageParams& p = lists->images.params()[0];
    EXPECT_EQ(p.color, rgba(128, 128, 128, 128));
    const Mat4 model = mathlib::inverse(lists->images.view_transform()) * Mat4::from_cols_array(p.transform.data());
    // Unit-square corners: the 100 x 50 quad about (42, 19), turned so
    // that its width runs down the screen.
    const std::pair<Vec3, Vec3> corners[] = {
        {{0, 0, 0}, {67, -31, 0}}, {{1, 0, 0}, {67, 69, 0}}, {{0, 1, 0}, {17, -31, 0}}, {{1, 1, 0}, {17, 69, 0}}};
    for (const auto& [unit, want] : corners) {
      const Vec3 got = mathlib::transform_point(model, unit);
      EXPECT_NEAR(got.x, want.x, 1e-3f) << unit.x << "," << unit.y;
      EXPECT_NEAR(got.y, want.y, 1e-3f) << unit.x << "," << unit.y;
    }
  }

  context.hovering = false;
  state->update_viewport(0);
  viewport::draw_stencil_overlay(context);
  EXPECT_EQ(view().overlay_lists.borrow()->images.draws().size(), 0u) << "no stencil during a stroke";
}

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
