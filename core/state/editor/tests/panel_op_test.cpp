/*
 * Dispatches the panel actions and checks the layout in the model together with the calls that
 * reach the host, which counts refreshes and viewport syncs. Those counts matter as much as the
 * layout: some actions refresh even when they change nothing, others stay quiet. The projection
 * tests place a camera at a known distance, so that the expected widths can be worked out by hand.
 * The last tests cover framing, from the action itself to the bounds of what a panel shows.
 */
#include "core/state/editor/panel_op.hpp"

#include <gtest/gtest.h>

#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::PanelDistribution;
using core::model::ViewportSceneContent;

class PanelOps : public EditorTest {
 protected:
  // The ids in panel order, so comparing two lists shows a swap as well as an added or dropped
  // panel.
  std::vector<std::uint64_t> ids() const {
    std::vector<std::uint64_t> out;
    for (const auto& p : model.layout.panels) out.push_back(p.id_hash);
    return out;
  }
};

// The panel list follows the distribution: new 3D panels are appended, the
// surplus dropped from the end; the runtime viewports follow each time.
TEST_F(PanelOps, DistributionMakesThePanelsMatch) {
  const auto first = model.layout.panels[0].id_hash;
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  ASSERT_EQ(model.layout.panels.size(), 2u);
  EXPECT_EQ(model.layout.panels[0].id_hash, first);
  EXPECT_EQ(model.layout.panels[1].content, ViewportSceneContent::Scene3d);
  const auto split = ids();
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  EXPECT_EQ(ids(), split) << "split twice keeps the same two panels";
  dispatch(SetPanelDistribution{PanelDistribution::Single});
  EXPECT_EQ(ids(), std::vector<std::uint64_t>{first});
  // Three dispatches give three syncs and three refreshes, so the repeated Split that changed no
  // panel counts too.
  EXPECT_EQ(host.viewport_syncs, 3);
  EXPECT_EQ(host.full_refreshes, 3);

  // Split fills the list up to two from any length, even from none, and does not rely on a first
  // panel being there.
  model.layout.panels.clear();
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  EXPECT_EQ(model.layout.panels.size(), 2u);
  // The value 2 names no distribution and is ignored, so the layout stays Split.
  dispatch(SetPanelDistribution{static_cast<PanelDistribution>(2)});
  EXPECT_EQ(model.layout.distribution, PanelDistribution::Split);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(PanelOps, ContentOfOnePanel) {
  dispatch(SetPanelContent{0, ViewportSceneContent::Uv2d});
  EXPECT_EQ(model.layout.panels[0].content, ViewportSceneContent::Uv2d);
  // The host is told which panel changed and the content it now has.
  EXPECT_EQ(host.released_content,
            (std::vector<std::pair<std::size_t, ViewportSceneContent>>{{0, ViewportSceneContent::Uv2d}}));
  // A missing panel and a content value outside the enumeration change nothing and release
  // nothing, but each still refreshes, which makes three with the valid change.
  dispatch(SetPanelContent{5, ViewportSceneContent::ReferenceBoard});
  dispatch(SetPanelContent{0, static_cast<ViewportSceneContent>(3)});
  EXPECT_EQ(model.layout.panels[0].content, ViewportSceneContent::Uv2d);
  EXPECT_EQ(host.released_content.size(), 1u);
  EXPECT_EQ(host.full_refreshes, 3) << "every viewport is refreshed in any case";
}

// Swapping moves whole panels; closing keeps the other panel; a single
// layout neither swaps nor closes, but a swap still refreshes.
TEST_F(PanelOps, SwapAndClose) {
  dispatch(SwapPanels{});
  EXPECT_EQ(host.full_refreshes, 1);
  EXPECT_EQ(host.viewport_syncs, 0);

  dispatch(SetPanelDistribution{PanelDistribution::Split});
  model.layout.panels[1].content = ViewportSceneContent::Uv2d;
  const auto before = ids();
  dispatch(SwapPanels{});
  EXPECT_EQ(ids(), (std::vector<std::uint64_t>{before[1], before[0]}));
  EXPECT_EQ(model.layout.panels[0].content, ViewportSceneContent::Uv2d);

  struct Case {
    const char* name;
    Index closed;
    bool split;
    std::vector<std::uint64_t> kept;
  };
  // The swap above left the panels as before[1], before[0], so closing index 0 keeps before[0] and
  // closing index 1 keeps before[1].
  const std::vector<Case> cases = {
      {"close 0 keeps the former panel 1", 0, true, {before[0]}},
      {"close 1 keeps panel 0", 1, true, {before[1]}},
      {"out of range", 2, true, {before[1], before[0]}},
  };
  for (const auto& c : cases) {
    // Every case starts from the same split layout, since closing a panel changes both the list
    // and the distribution. New panels come with ids of their own, so the known ones are written
    // over them.
    model.layout.distribution = PanelDistribution::Split;
    truncate_panels(model.layout, 0);
    for (const auto id : {before[1], before[0]}) {
      model.layout.panels.push_back(core::model::new_panel());
      model.layout.panels.back().id_hash = id;
    }
    const int refreshes = host.full_refreshes;
    dispatch(ClosePanel{c.closed});
    EXPECT_EQ(ids(), c.kept) << c.name;
    EXPECT_EQ(model.layout.distribution, c.kept.size() == 1 ? PanelDistribution::Single : PanelDistribution::Split)
        << c.name;
    // The host's counter runs on through the whole test, so only the difference counts: one
    // refresh for a real close, none for an index out of range.
    EXPECT_EQ(host.full_refreshes - refreshes, c.kept.size() == 1 ? 1 : 0) << c.name;
  }
  dispatch(SetPanelDistribution{PanelDistribution::Single});
  const int refreshes = host.full_refreshes;
  dispatch(ClosePanel{0});
  EXPECT_EQ(model.layout.panels.size(), 1u);
  EXPECT_EQ(host.full_refreshes, refreshes);
}

TEST_F(PanelOps, SplitDirectionRedrawsOnly) {
  dispatch(SetPanelSplitDirection{core::model::PanelSplitDirection::Vertical});
  EXPECT_EQ(model.layout.split_direction, core::model::PanelSplitDirection::Vertical);
  EXPECT_EQ(host.redraw_refreshes, 1);
  EXPECT_EQ(host.full_refreshes, 0);
  EXPECT_EQ(host.viewport_syncs, 0);
}

// Panel 0 with its origin 10 units ahead and a 60 degree field of view.
class Projection : public PanelOps {
 protected:
  void SetUp() override {
    // The camera looks down the negative z axis from z = 3 to an origin at z = -7, and 1.0471976
    // radians is 60 degrees.
    auto& view = model.layout.panels[0].camera_3d;
    view.camera.position = {1, 2, 3};
    view.camera.forward = {0, 0, -1};
    view.origin = {1, 2, -7};
    view.camera.projection = mathlib::camera::Perspective{1.0471976f};
  }
  mathlib::camera::Camera& camera() { return model.layout.panels[0].camera_3d.camera; }
  float ortho_width() { return std::get<mathlib::camera::Orthographic>(camera().projection).width; }
  // Negative while the origin lies ahead of the camera, -10 at the start, which is why the tests
  // negate it.
  float distance() { return model.layout.panels[0].camera_3d.origin.z - camera().position.z; }
};

TEST_F(Projection, SquarePanelRoundTrip) {
  dispatch(SetPanelProjection{0, true});
  EXPECT_EQ(host.viewport_syncs, 0) << "the current projection picked: nothing";
  EXPECT_EQ(host.full_refreshes, 0);

  dispatch(SetPanelProjection{0, false});
  // The width seen at the origin is 2 * 10 * tan 30 = 11.547, on a square panel the same as the
  // height.
  EXPECT_NEAR(ortho_width(), 11.547f, 1e-3f);
  EXPECT_EQ(camera().position, (mathlib::Vec3{1, 2, 3})) << "the camera does not move";
  dispatch(SetPanelProjection{0, true});
  const auto* p = std::get_if<mathlib::camera::Perspective>(&camera().projection);
  ASSERT_NE(p, nullptr);
  // Going back does not restore the 60 degrees: the view gets a fixed 32 degrees, and the distance
  // becomes 11.547 / (2 tan 16) = 20.135 so that the same width stays in view.
  EXPECT_NEAR(p->fov_y, 0.5585054f, 1e-7f);
  EXPECT_NEAR(-distance(), 20.135f, 1e-3f);
  // Two switches took effect. Picking the current projection at the start counted for nothing.
  EXPECT_EQ(host.viewport_syncs, 2);
  EXPECT_EQ(host.full_refreshes, 2);
}

// On a panel twice as wide as high the orthographic width is the width the
// perspective view shows at the origin, and it survives a round trip.
TEST_F(Projection, WideKeepsTheWidthBothWays) {
  // The field of view is vertical, so a 2:1 panel shows twice the width for the same height: 2 *
  // 11.547 = 23.094. Leaving out the aspect in either direction would halve or double the view.
  host.render_sizes = {{200, 100}};
  dispatch(SetPanelProjection{0, false});
  EXPECT_NEAR(ortho_width(), 2 * 11.547f, 2e-3f);
  dispatch(SetPanelProjection{0, true});
  // 32 degrees shows 2 tan 16 * 2 = 1.1469814 units across per unit depth.
  EXPECT_NEAR(-distance(), 2 * 11.547f / 1.1469814f, 2e-3f);
  dispatch(SetPanelProjection{0, false});
  EXPECT_NEAR(ortho_width(), 2 * 11.547f, 2e-3f);
}

TEST_F(Projection, OnlyThreeDimensionalPanels) {
  // The camera is still perspective under the UV content, so a switch applied by mistake would
  // show in it. Panel 3 does not exist.
  model.layout.panels[0].content = ViewportSceneContent::Uv2d;
  dispatch(SetPanelProjection{0, false});
  dispatch(SetPanelProjection{3, false});
  EXPECT_TRUE(std::holds_alternative<mathlib::camera::Perspective>(camera().projection));
  EXPECT_EQ(host.full_refreshes, 0);
}

// The frame action (the panel's frame button, Shift+C for panel 0) asks the
// viewports to frame that panel on what it shows: the UV square for a UV
// panel of a split layout; refused while a stroke holds the editor; a panel
// out of range frames nothing.
TEST_F(PanelOps, FrameSceneFramesThePanelOnItsContent) {
  using mathlib::data::bvh::Aabb;
  dispatch(SetPanelDistribution{PanelDistribution::Split});
  dispatch(SetPanelContent{1, ViewportSceneContent::Uv2d});
  dispatch(FrameScene{1});
  ASSERT_EQ(host.framings.size(), 1u);
  // The host gets one entry for each panel, and an empty one means that panel is not to be framed.
  EXPECT_EQ(host.framings[0],
            (std::vector<std::optional<Aabb>>{std::nullopt, Aabb{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}}));

  editor.interaction = InteractionState::ToolStroke;
  dispatch(FrameScene{1});
  // The editor is idle again before panel 2 is tried, so that this refusal comes from the index
  // and not from the stroke.
  editor.interaction = InteractionState::Idle;
  dispatch(FrameScene{2});
  EXPECT_EQ(host.framings.size(), 1u);
  EXPECT_EQ(undo_count(), 0u);
}

TEST_F(PanelOps, ContentBounds) {
  EXPECT_FALSE(content_bounds(model, 0)) << "no surface";
  EXPECT_FALSE(content_bounds(model, 1));
  core::model::TriangleMesh mesh;
  mesh.positions = core::model::SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>{{0, 0, 0}, {1, 2, 0}, {0, 1, 3}});
  mesh.indices = core::model::SharedArray<std::uint32_t>(std::vector<std::uint32_t>{0, 1, 2});
  model.surfaces.surfaces.push_back(core::model::MeshSurface::make(mesh));
  mesh.positions = core::model::SharedArray<mathlib::Vec3>(std::vector<mathlib::Vec3>{{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
  model.surfaces.surfaces.push_back(core::model::MeshSurface::make(mesh));
  // The box encloses both meshes: the first reaches from 0 to (1, 2, 3) and the second extends it
  // to x = -1.
  const auto box = content_bounds(model, 0);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->min, (mathlib::Vec3{-1, 0, 0}));
  EXPECT_EQ(box->max, (mathlib::Vec3{1, 2, 3}));

  model.layout.panels[0].content = ViewportSceneContent::Uv2d;
  // A UV panel has the same unit box around the origin whatever surfaces the model holds.
  EXPECT_EQ(content_bounds(model, 0)->max, (mathlib::Vec3{0.5f, 0.5f, 0.5f}));

  model.layout.panels[0].content = ViewportSceneContent::ReferenceBoard;
  EXPECT_FALSE(content_bounds(model, 0)) << "no image";
  core::model::ImageReference image;
  // The size is the resolution times the scale, 4x2 * 0.5 = 2x1, and the position is the lowest
  // corner and not the centre, so the image covers (1, 1) to (3, 2).
  image.resolution = {4, 2};
  image.position = {1, 1};
  image.scale = 0.5f;
  image.visible = false;
  model.references.images.push_back(image);
  EXPECT_FALSE(content_bounds(model, 0)) << "hidden images are not framed";
  model.references.images[0].visible = true;
  const auto board = content_bounds(model, 0);
  ASSERT_TRUE(board);
  EXPECT_EQ(board->min, (mathlib::Vec3{1, 1, 0}));
  EXPECT_EQ(board->max, (mathlib::Vec3{3, 2, 0}));
}

}  // namespace
}  // namespace editor_test
