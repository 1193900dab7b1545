// The settings of the selection, partial visibility and symmetry tools: the
// choices of each tool's own options, the buttons of the active surface, and
// the symmetry panel's sections and UV rotation field.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/tool/tool_state.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/number_field.hpp"
#include "toolkit/widget/property/property_change.hpp"
#include "toolkit/widget/property/selector.hpp"
#include "ui/panels/tool/surface_settings.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
namespace t = core::state::tool;
using editor::ToolKind;

// Renders the tool inspector for one tool at a time over two empty surfaces, then checks the label
// texts of its settings panel and the messages that taps and drags put in the queue. The fixture
// selects a tool through the state, rebuilds the interface and picks out the panel; the text
// helpers walk that subtree. Tests change the state directly and then ask for the panel again,
// because a node describes only the frame it came from. Queued messages are taken out after each
// gesture, so that the next one is judged on its own.
void collect_texts(const tk::Node& node, std::vector<std::string>& out) {
  if (const auto* l = dynamic_cast<const tw::Label*>(node.widget.get()); l && l->text) out.push_back(*l->text);
  for (const tk::Node& c : node.children) collect_texts(c, out);
}
// Compares whole labels, so "Selection" is not satisfied by "Clear Selection".
bool has_text(const std::vector<std::string>& all, std::string_view text) {
  return std::find(all.begin(), all.end(), text) != all.end();
}
// Searches depth first, a parent before its children, and returns the first exact match; when a
// text occurs twice, the earlier node wins.
const tk::Node* find_label(const tk::Node& node, std::string_view text) {
  if (const auto* l = dynamic_cast<const tw::Label*>(node.widget.get()); l && l->text && *l->text == text) return &node;
  for (const tk::Node& c : node.children)
    if (const tk::Node* f = find_label(c, text)) return f;
  return nullptr;
}

class SurfaceSettings : public testing::InterfaceTest {
 protected:
  SurfaceSettings() {
    state->editor.initial_setup.reset();
    state->editor.open_inspector = editor::InspectorKind::Tool;
    // Drops whatever the base fixture set up, so that 0 and 1 are the only valid surface indices
    // and 7 can serve as a stale one.
    state->model.surfaces.surfaces.clear();
    for (int i = 0; i < 2; ++i)
      state->model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
    state->model.surfaces.active_surface_idx.reset();
  }
  void select(ToolKind kind) { state->apply(editor::SelectTool{kind}); }
  const tk::Node* panel() {
    show();
    const tk::Node* tab = h.find("tool_inspector");
    // Only a tab with exactly five children counts as having a settings panel, which is then the
    // last child. Any other count gives null, and shown() turns that into an empty list.
    return tab && tab->children.size() == 5 ? &tab->children.back() : nullptr;
  }
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    if (const tk::Node* p = panel()) collect_texts(*p, out);
    return out;
  }
  // Builds a fresh frame before looking for the label, so the tap lands where the current layout
  // puts it. Returns false without tapping when the panel or the text is absent.
  bool tap_text(std::string_view text) {
    const tk::Node* p = panel();
    const tk::Node* n = p ? find_label(*p, text) : nullptr;
    if (!n) return false;
    const auto [x, y] = testing::centre(*n);
    h.tap(x, y);
    return true;
  }
  // The editor action of the one message posted since the last look.
  std::optional<editor::EditorAction> one_action() {
    // Taking the queue empties it, so a gesture that posted nothing or more than one message
    // yields no action, and its messages do not leak into the next check.
    auto posted = h.take_queued();
    if (posted.size() != 1) return std::nullopt;
    const editor::EditorAction* a = editor::editor_action_of(*posted[0]);
    // The action is copied because the message list it was read from ends with this function.
    return a ? std::optional<editor::EditorAction>(*a) : std::nullopt;
  }
  core::model::SymmetryConfig& symmetry(std::size_t s) { return state->model.surfaces.surfaces[s].symmetry; }
};

TEST_F(SurfaceSettings, SelectionShowsItsChoicesAndTheSurfaceButtonsOnlyWithAnActiveSurface) {
  select(ToolKind::TriangleSelection);
  const tk::Node* p = panel();
  ASSERT_NE(p, nullptr);
  // The expected hash comes from a bare node given the same id, so the test does not depend on how
  // ids are hashed.
  EXPECT_EQ(p->id_hash, tk::Node().with_id("selection_tool_settings").id_hash);
  std::vector<std::string> without;
  collect_texts(*p, without);
  // The comparison is for the exact list, so a surface button shown without an active surface
  // would fail here as an extra label.
  EXPECT_EQ(without, (std::vector<std::string>{"Operation", "Select", "Add to Selection", "Invert", "Deselect", "Element",
                                               "Single Triangle", "UV Island", "Connected Component"}));
  // Surface 1 rather than 0, so that a button posting a default index of zero fails the checks
  // below.
  state->model.surfaces.active_surface_idx = 1;
  const auto with = shown();
  for (std::string_view text : {"Selection", "Select All", "Clear Selection", "Invert Selection", "Visibility", "Show All"})
    EXPECT_TRUE(has_text(with, text)) << text;

  // Select All and Clear Selection post the same action type and differ only in its flag, so each
  // predicate checks the flag as well as the surface.
  const struct {
    std::string_view button;
    std::function<bool(const editor::EditorAction&)> posts;
  } buttons[] = {
      {"Select All",
       [](const editor::EditorAction& a) {
         auto* p = a.get_if<editor::SetSurfaceTriangleSelection>();
         return p && p->surface == 1 && p->selected;
       }},
      {"Clear Selection",
       [](const editor::EditorAction& a) {
         auto* p = a.get_if<editor::SetSurfaceTriangleSelection>();
         return p && p->surface == 1 && !p->selected;
       }},
      {"Invert Selection",
       [](const editor::EditorAction& a) {
         auto* p = a.get_if<editor::InvertTriangleSelection>();
         return p && p->surface == 1;
       }},
  };
  for (const auto& b : buttons) {
    ASSERT_TRUE(tap_text(b.button)) << b.button;
    const auto action = one_action();
    ASSERT_TRUE(action) << b.button;
    EXPECT_TRUE(b.posts(*action)) << b.button;
  }
}

TEST_F(SurfaceSettings, PartialVisibilityShowsItsElementAndTheVisibilitySection) {
  select(ToolKind::PartialVisibility);
  const tk::Node* p = panel();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->id_hash, tk::Node().with_id("partial_visibility_settings").id_hash);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Element", "Single Triangle", "UV Island", "Connected Component"}));
  state->model.surfaces.active_surface_idx = 0;
  const auto with = shown();
  EXPECT_TRUE(has_text(with, "Visibility"));
  // The visibility section is shared with the selection tool, but the selection buttons must not
  // come along with it.
  EXPECT_FALSE(has_text(with, "Select All"));
}

TEST_F(SurfaceSettings, EachToolEditsItsOwnElement) {
  select(ToolKind::TriangleSelection);
  ASSERT_TRUE(tap_text("Single Triangle"));
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  const auto* change = tk::message_cast<tw::PropertyChange>(*posted[0]);
  ASSERT_NE(change, nullptr);
  // The value has to travel as the enum itself; a plain index would not be found by this cast.
  ASSERT_NE(tk::message_value<t::TopologyElement>(*change->value), nullptr) << "the option's own type";
  state->handle_message(*posted[0], {});
  // Refers to the options of the tool selected now, so it is read again after the second tap but
  // not after the next select().
  const auto& selection = *state->editor.tools.selected->options.get_if<t::SelectionOptions>();
  EXPECT_EQ(selection.element.get(), t::TopologyElement::SingleTriangle);
  ASSERT_TRUE(tap_text("Add to Selection"));
  deliver();
  EXPECT_EQ(selection.operation.get(), t::SelectionOperation::AddToSelection);

  select(ToolKind::PartialVisibility);
  const tk::Node* p = panel();
  ASSERT_NE(p, nullptr);
  // The row holds its label first and the control second. Choices count from zero in display
  // order, so 1 below is UV Island, although the selection tool was just set to choice 0.
  const auto* element = dynamic_cast<const tw::Selector<t::TopologyElement>*>(h.find("Element")->children[1].widget.get());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->selected(), std::optional<std::size_t>(1)) << "its own UV Island";
  EXPECT_EQ(state->editor.tools.selected->options.get_if<t::PartialVisibilityOptions>()->element.get(),
            t::TopologyElement::UvIsland);
}

TEST_F(SurfaceSettings, SymmetryWithoutAnActiveSurfaceSaysSo) {
  select(ToolKind::SymmetryOrigin);
  EXPECT_EQ(shown(), std::vector<std::string>{"No active surface"});
}

TEST_F(SurfaceSettings, SymmetrySectionsFollowTheSurfacesAxes) {
  select(ToolKind::SymmetryOrigin);
  state->model.surfaces.active_surface_idx = 0;
  // The origin buttons are expected as soon as one of the three axes is on, and the UV column as
  // soon as one of the two UV axes is; the third axis alone, for example, gives origin true and
  // uv_column false.
  const struct {
    std::array<bool, 3> axis;
    std::array<bool, 2> uv;
    bool origin, uv_column;
  } cases[] = {{{true, false, false}, {false, false}, true, false},
               {{false, false, true}, {false, false}, true, false},
               {{false, false, false}, {false, false}, false, false},
               {{false, false, false}, {false, true}, false, true},
               {{true, true, true}, {true, true}, true, true}};
  for (const auto& c : cases) {
    symmetry(0).axis = c.axis;
    symmetry(0).uv_axis = c.uv;
    const tk::Node* p = panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id_hash, tk::Node().with_id("symmetry_settings_inspector").id_hash);
    const auto texts = shown();
    EXPECT_TRUE(has_text(texts, "Symmetry") && has_text(texts, "UV Symmetry"));
    // Both toggle rows must exist even with every axis off, otherwise no axis could be switched on
    // from here.
    EXPECT_NE(h.find("symm_row"), nullptr);
    EXPECT_NE(h.find("uv_symm_row"), nullptr);
    EXPECT_EQ(has_text(texts, "Center on Mesh"), c.origin);
    EXPECT_EQ(has_text(texts, "UV Rotation"), c.uv_column);
    EXPECT_EQ(has_text(texts, "Clear Rotation"), c.uv_column);
  }
  // A stale index: both sections, neither the origin buttons nor the UV
  // column.
  state->model.surfaces.active_surface_idx = 7;
  // Surface 0 still has all its axes on from the last case, so falling back to it would show the
  // buttons that are checked to be absent.
  const auto stale = shown();
  EXPECT_TRUE(has_text(stale, "Symmetry") && has_text(stale, "UV Symmetry"));
  EXPECT_FALSE(has_text(stale, "Center on Mesh") || has_text(stale, "UV Rotation"));
}

TEST_F(SurfaceSettings, TheUvAngleIsTheFirstColumnsAngle) {
  const struct {
    float x, y, degrees;
  } cases[] = {{0, 1, 90.0f}, {-1, 0, 180.0f}, {0, -1, -90.0f}, {1, 0, 0.0f}};
  for (const auto& c : cases) {
    mathlib::Mat3 m;
    // Only the first column matters. Its direction gives a signed angle: (0, -1) is -90 rather
    // than 270, and (-1, 0) is +180.
    m.cols[0] = {c.x, c.y, 0.0f};
    EXPECT_NEAR(panels::tool::uv_rotation_degrees(m), c.degrees, 1e-4f) << c.x << " " << c.y;
  }
}

TEST_F(SurfaceSettings, DraggingTheUvRotationPastTheEndPostsTheEndOnceAtRelease) {
  select(ToolKind::SymmetryOrigin);
  state->model.surfaces.active_surface_idx = 1;
  // One UV axis is enough for the rotation row to be built.
  symmetry(1).uv_axis = {true, false};
  // Converts 175 degrees to about 3.054 radians, which leaves only 5 degrees before the upper end.
  const float a = 175.0f / 57.29578f;
  symmetry(1).uv_local_space.cols[0] = {std::cos(a), std::sin(a), 0.0f};
  ASSERT_NE(panel(), nullptr);
  const tk::Node* row = h.find("UV Rotation");
  ASSERT_TRUE(row && row->children.size() == 2);
  const auto [x, y] = testing::centre(row->children[1]);
  h.press(x, y);
  for (int dx = 50; dx <= 800; dx += 50) {
    h.move(x + dx, y);
    // Checked after each of the 16 moves, since a message posted during the drag would otherwise
    // be mistaken for the one at release.
    EXPECT_TRUE(h.take_queued().empty()) << dx;
  }
  h.release(x + 800, y);
  const auto action = one_action();
  ASSERT_TRUE(action);
  const auto* rotation = action->get_if<editor::SetUvSymmetryRotation>();
  ASSERT_NE(rotation, nullptr);
  EXPECT_EQ(rotation->surface, 1u);
  // The drag runs far beyond the remaining 5 degrees, so the result must stop at 180 and not wrap
  // round to a negative angle.
  EXPECT_FLOAT_EQ(rotation->degrees, 180.0f);
}

}  // namespace
}  // namespace ui
