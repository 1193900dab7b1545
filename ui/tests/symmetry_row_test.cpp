// The mirror symmetry axis toggles of a surface: what each posts and which
// are framed.

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/widget/element/node_background.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/partials/symmetry_row.hpp"
#include "ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace editor = core::state::editor;

// Lays the symmetry row out alone over a real state, then reads its nodes and the messages its
// buttons post. The constructor adds two surfaces, and a test must call probe before it looks up a
// node, because probe pushes the layer that builds the row. The posted messages are only inspected
// and never handed to the state, so the symmetry stays as the test set it through all taps.
class SymmetryRow : public testing::InterfaceTest {
 protected:
  SymmetryRow() {
    state->editor.initial_setup.reset();
    for (int i = 0; i < 2; ++i)
      state->model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
  }
  void probe(std::size_t surface) {
    // The index is captured by value because the layer keeps the builder after this call returns.
    h.push_layer(toolkit::testing::layer_of("probe", [this, surface] {
      std::vector<tk::Node> v;
      v.push_back(partials::fixed_size(partials::build_symmetry_row(*state, surface), 300, 0));
      return v;
    }));
    h.settle();
  }
};

TEST_F(SymmetryRow, EachAxisPostsItsOppositeStateAndEnabledAxesAreFramedInTheirColour) {
  state->model.surfaces.surfaces[1].symmetry.axis = {true, false, true};
  probe(1);
  const tk::Node* row = h.find("symm_row");
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->children.size(), 3u);
  struct Row {
    const char* id;
    std::uint8_t axis;
    bool enabled;  // what a click asks for
    std::uint32_t frame;  // the frame's border, 0 for none
  } rows[] = {
      {"X", 0, false, tk::rgba(190, 70, 70, 255)},
      {"Y", 1, true, 0},
      {"Z", 2, false, tk::rgba(75, 100, 190, 255)},
  };
  // Axis X starts on, so its click must ask for false and its frame is red; Y starts off, so it
  // asks for true and has no frame.
  for (const Row& r : rows) {
    const tk::Node* b = h.find(r.id);
    ASSERT_NE(b, nullptr) << r.id;
    if (r.frame) {
      ASSERT_EQ(b->paint_callbacks.size(), 1u) << r.id;
      const auto* frame = dynamic_cast<const toolkit::widget::NodeBackground*>(b->paint_callbacks[0].get());
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->style, tk::BoxStyle::swatch(state->theme()->radius, r.frame)) << r.id;
    } else {
      EXPECT_TRUE(b->paint_callbacks.empty()) << r.id;
    }
    ASSERT_TRUE(h.tap_on(r.id));
    auto posted = h.take_queued();
    // A tap must post one message, not one for the press and another for the release.
    ASSERT_EQ(posted.size(), 1u);
    const auto* set = editor::editor_action_of(*posted[0])->get_if<editor::SetSymmetry>();
    ASSERT_NE(set, nullptr) << r.id;
    EXPECT_EQ(set->surface, 1u);
    EXPECT_EQ(set->axis, r.axis);
    EXPECT_EQ(set->enabled, r.enabled) << r.id;
  }
}

TEST_F(SymmetryRow, ASurfacePastTheLastHasNoToggles) {
  // The surfaces are 0 and 1, so 2 is the first index out of range; the row node must still exist,
  // only empty.
  probe(2);
  const tk::Node* row = h.find("symm_row");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->children.empty());
}

}  // namespace
}  // namespace ui
