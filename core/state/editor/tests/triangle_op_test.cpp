/*
 * Runs the commands that select, invert, show and hide triangles on a surface whose states are
 * known, and checks the states, the undo steps and the messages. The fixture begins with 80
 * triangles selected and visible, 10 visible but unselected and 10 hidden and unselected, and the
 * expected counts follow from that split. Selection commands pass over hidden triangles, while
 * visibility commands reach all of them. The two kinds also differ in what they leave to be
 * rebuilt on the surface.
 */
#include "core/state/editor/surface_op.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/model/surface/runtime.hpp"
#include "editor_test_support.hpp"

namespace editor_test {
namespace {

using core::model::MeshSurface;

// ---------------------------------------------------------------------------
// Triangle selection and visibility

class TriangleOps : public EditorTest {
 protected:
  // One surface of 100 triangles, the first 10 hidden and unselected, the
  // next 10 visible and unselected, the rest visible and selected.
  void SetUp() override {
    EditorTest::SetUp();
    reset();
  }
  // Also called between table rows, so that each command starts from the same states with an empty
  // history and no messages.
  void reset() {
    model = Model::make_empty();
    history.clear();
    clear_notifications();
    model.surfaces.surfaces.push_back(surface_of("S", 100));
    model.surfaces.active_surface_idx = 0;
    auto& states = surface(0).source_triangle_states;
    // The first value is the selection and the second the visibility. Triangles 20 to 99 keep what
    // surface_of gave them.
    for (std::size_t t = 0; t < 20; ++t) states[t] = {0, static_cast<std::uint8_t>(t < 10 ? 0 : 1)};
  }
  // The reference points into the surface vector, so adding a surface can invalidate it.
  MeshSurface& surface(std::size_t i) { return model.surfaces.surfaces[i]; }
  std::size_t count(bool selected, bool visible) {
    std::size_t n = 0;
    for (const auto& s : surface(0).source_triangle_states) n += (s.selected != 0) == selected && (s.visible != 0) == visible;
    return n;
  }
};

TEST_F(TriangleOps, EachCommandChangesTheStatesAndReportsTheWholeCount) {
  struct Row {
    EditorAction action;
    // Selected and visible, unselected and visible, selected and hidden,
    // unselected and hidden, afterwards.
    std::array<std::size_t, 4> counts;
    std::string label;
    std::string message;
  };
  // The messages give the size of the surface, not the number of triangles changed: inverting the
  // selection swaps the 80 and the 10 visible ones, leaves the 10 hidden ones alone and still
  // reports 100. Hiding the unselected reports 20, of which 10 were hidden before.
  const Row rows[] = {
      {SetSurfaceTriangleSelection{0, false}, {0, 90, 0, 10}, "Set All Triangle Selection",
       "100 triangles deselected"},
      {SetSurfaceTriangleSelection{0, true}, {90, 0, 0, 10}, "Set All Triangle Selection", "100 triangles selected"},
      {SetAllTriangleSelection{true}, {90, 0, 0, 10}, "Set All Triangle Selection", "100 triangles selected"},
      {InvertTriangleSelection{0}, {10, 80, 0, 10}, "Invert Triangle Selection",
       "Triangle selection inverted (100 triangles)"},
      {SetAllTriangleVisibility{0, true}, {80, 20, 0, 0}, "Set All Triangle Visibility", "100 triangles shown"},
      {SetAllTriangleVisibility{0, false}, {0, 0, 80, 20}, "Set All Triangle Visibility", "100 triangles hidden"},
      {InvertTriangleVisibility{0}, {0, 10, 80, 10}, "Invert Triangle Visibility",
       "Triangle visibility inverted (100 triangles)"},
      {HideUnselectedTriangles{0}, {80, 0, 0, 20}, "Hide Unselected Triangles", "20 unselected triangles hidden"},
  };
  for (const auto& r : rows) {
    reset();
    const Model before = model;
    dispatch(r.action);
    EXPECT_EQ((std::array<std::size_t, 4>{count(true, true), count(false, true), count(true, false),
                                          count(false, false)}),
              r.counts)
        << r.message;
    EXPECT_EQ(last_label(), r.label);
    EXPECT_EQ(messages(), std::vector<std::string>{r.message});
    // One undo has to be enough, so each command makes exactly one step, even where it changes
    // many triangles.
    undo();
    EXPECT_EQ(model, before) << r.message;
  }
}

// A selection leaves the surface's GPU buffers to the post-action pass; a
// change of which triangles are shown has the surface built at once: its
// query mesh holds the triangles shown now, and nothing is left to build.
TEST_F(TriangleOps, RebuildFlagsFollowWhatChanged) {
  auto& runtime = core::model::surface::surface_runtime(surface(0));
  // Both flags are cleared first, so that what is set afterwards is due to the inversion alone.
  runtime.needs_query_rebuild = false;
  runtime.needs_gpu_refresh = false;
  dispatch(InvertTriangleSelection{0});
  EXPECT_TRUE(runtime.needs_gpu_refresh);
  EXPECT_FALSE(runtime.needs_query_rebuild) << "the selection does not change what can be painted";
  runtime.needs_gpu_refresh = false;
  dispatch(InvertTriangleVisibility{0});
  EXPECT_FALSE(runtime.needs_source_rebuild || runtime.needs_query_rebuild || runtime.needs_gpu_refresh);
  // Compared as a set, because the order in which the query mesh lists its triangles does not
  // matter here.
  const std::set<std::uint32_t> built(runtime.visibility_query.source_triangles.begin(),
                                      runtime.visibility_query.source_triangles.end());
  std::set<std::uint32_t> first_ten;
  for (std::uint32_t t = 0; t < 10; ++t) first_ten.insert(t);
  EXPECT_EQ(built, first_ten) << "only the ten hidden before are shown";
}

TEST_F(TriangleOps, EdgeCases) {
  // A copy, not a reference, so the dispatches below cannot change what they are compared with.
  const auto states = surface(0).source_triangle_states;
  dispatch(InvertTriangleVisibility{0});
  dispatch(InvertTriangleVisibility{0});
  EXPECT_EQ(surface(0).source_triangle_states, states) << "inverting twice gives the states back";

  // Hiding the unselected twice counts those hidden already.
  clear_notifications();
  dispatch(HideUnselectedTriangles{0});
  dispatch(HideUnselectedTriangles{0});
  EXPECT_EQ(messages(), std::vector<std::string>{"20 unselected triangles hidden"}) << "listed once";
  // Two inversions and two hidings. The second hiding changes no triangle and its message is not
  // listed again, but it is still a step of its own.
  EXPECT_EQ(undo_count(), 4u);

  // With everything selected there is nothing to hide, but a step is made.
  dispatch(SetAllTriangleVisibility{0, true});
  dispatch(SetSurfaceTriangleSelection{0, true});
  const std::size_t steps = undo_count();
  dispatch(HideUnselectedTriangles{0});
  EXPECT_EQ(last_message(), "No unselected triangles to hide");
  EXPECT_EQ(undo_count(), steps + 1);

  // A surface that does not exist: only hiding says anything.
  clear_notifications();
  // The surface is looked up before anything is recorded, so a bad index adds no step, unlike a
  // valid surface with nothing to hide.
  dispatch(InvertTriangleSelection{5});
  dispatch(SetAllTriangleVisibility{5, false});
  EXPECT_TRUE(messages().empty());
  dispatch(HideUnselectedTriangles{5});
  EXPECT_EQ(messages(), std::vector<std::string>{"No unselected triangles to hide"});
  EXPECT_EQ(undo_count(), steps + 1);
}

TEST_F(TriangleOps, WithoutAnActiveSurfaceSelectingAllDoesNothing) {
  // This action carries no surface index and works on the active surface, so without one it has no
  // target.
  model.surfaces.active_surface_idx.reset();
  const Model before = model;
  dispatch(SetAllTriangleSelection{false});
  EXPECT_EQ(model, before);
  EXPECT_EQ(undo_count(), 0u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(TriangleOps, SurfaceWithoutTrianglesReportsZero) {
  // It becomes surface 1, beside the fixture's own. The surface exists, so its commands run to the
  // end and report zero instead of staying silent.
  model.surfaces.surfaces.push_back(MeshSurface::make({}));
  dispatch(InvertTriangleSelection{1});
  dispatch(SetAllTriangleVisibility{1, true});
  dispatch(HideUnselectedTriangles{1});
  EXPECT_EQ(messages(), (std::vector<std::string>{"Triangle selection inverted (0 triangles)", "0 triangles shown",
                                                  "No unselected triangles to hide"}));
  // A step is recorded for each command although there was no triangle to change.
  EXPECT_EQ(undo_count(), 3u);
}

}  // namespace
}  // namespace editor_test
