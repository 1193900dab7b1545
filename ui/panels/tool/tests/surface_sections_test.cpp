// The surface button groups of the selection, visibility and symmetry tools:
// what each button posts, for which surface, and the UV axis switches.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "application/i18n/translation.hpp"
#include "toolkit/widget/element/label.hpp"
#include "toolkit/widget/property/property_binding.hpp"
#include "ui/panels/tool/surface_sections.hpp"
#include "ui/partials/layout_parts.hpp"
#include "ui/tests/ui_test_support.hpp"

namespace ui {
namespace {

namespace tk = toolkit::core;
namespace tw = toolkit::widget;
namespace editor = core::state::editor;
using namespace panels::tool;

// Gives the tests three surfaces with empty meshes, so indices 0 to 2 exist and 3 is the first one
// past the end. A test shows a section through `probe`, taps a button and inspects the queued
// messages. None of these tests delivers a message to the core, so a click leaves the state as the
// test set it.
class SurfaceSections : public testing::InterfaceTest {
 protected:
  SurfaceSections() {
    state->editor.initial_setup.reset();
    for (int i = 0; i < 3; ++i)
      state->model.surfaces.surfaces.push_back(core::model::MeshSurface::make(core::model::TriangleMesh{}));
  }
  // Shows `make`'s node in a layer over the interface.
  void probe(std::function<tk::Node()> make) {
    // `make` is captured by value because the layer keeps this callback after `probe` has
    // returned. For the same reason a callable passed in must not refer to locals that end before
    // the layer does.
    h.push_layer(toolkit::testing::layer_of("probe", [make] {
      std::vector<tk::Node> v;
      v.push_back(partials::fixed_size(make(), 400, 0));
      return v;
    }));
    // The tests search for labels and tap positions right after `probe`, so the layer has to be
    // built and laid out by then.
    h.settle();
  }
  // Taps the node whose label shows `text`.
  bool tap_text(std::string_view text) {
    // Searches the topmost layer alone, so an equal text in the interface beneath is not hit, and
    // after several probes the newest one counts. A layer without a root passes null on, which
    // ends in false.
    const tk::Node* n = find_label(h.app().layers().back().root ? &*h.app().layers().back().root : nullptr, text);
    if (!n) return false;
    const auto [x, y] = testing::centre(*n);
    h.tap(x, y);
    return true;
  }
  static const tk::Node* find_label(const tk::Node* node, std::string_view text);
};

// Walks depth first, a parent before its children and children in order, and returns the first
// match. That order decides which button is found when a text occurs twice, as "Center on
// Selection" does below.
const tk::Node* SurfaceSections::find_label(const tk::Node* node, std::string_view text) {
  if (!node) return nullptr;
  // The cast gives null for another widget type and for a node without a widget. The text is
  // compared whole, so "Invert" does not match "Invert Selection".
  if (const auto* l = dynamic_cast<const toolkit::widget::Label*>(node->widget.get()); l && l->text && *l->text == text)
    return node;
  for (const tk::Node& c : node->children)
    if (const tk::Node* f = find_label(&c, text)) return f;
  return nullptr;
}

// Gives null both for an absent action and for one of another type, so a check can test the
// pointer first and then the payload.
template <class A>
const A* as(const std::optional<editor::EditorAction>& action) {
  return action ? action->get_if<A>() : nullptr;
}

TEST_F(SurfaceSections, VisibilityButtonsPostTheirActionsForTheSurfaceTheyWereBuiltFor) {
  // Surface 2 differs from the active index 0 set in the loop, so a button that looked up the
  // active surface at the click would fail the checks.
  probe([] { return visibility_section(2); });
  // "Show All" and "Hide All" post the same action type; their `visible` flag is what tells them
  // apart, so the checks look at the payload and not just the type.
  struct Row {
    const char* label;
    std::function<bool(const std::optional<editor::EditorAction>&)> check;
  } rows[] = {
      {"Show All", [](auto& a) { auto* p = as<editor::SetAllTriangleVisibility>(a); return p && p->surface == 2 && p->visible; }},
      {"Hide All", [](auto& a) { auto* p = as<editor::SetAllTriangleVisibility>(a); return p && p->surface == 2 && !p->visible; }},
      {"Hide Unselected", [](auto& a) { auto* p = as<editor::HideUnselectedTriangles>(a); return p && p->surface == 2; }},
      {"Invert", [](auto& a) { auto* p = as<editor::InvertTriangleVisibility>(a); return p && p->surface == 2; }},
  };
  for (const Row& r : rows) {
    // The surface changes before the click: the button keeps its own.
    state->model.surfaces.active_surface_idx = 0;
    ASSERT_TRUE(tap_text(r.label)) << r.label;
    // Taking the messages empties the queue, so the count of 1 belongs to this click and not to an
    // earlier row.
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << r.label;
    const editor::EditorAction* a = editor::editor_action_of(*posted[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(r.check(*a)) << r.label;
  }
}

// The button of action 66 hides the unselected triangles and says so in
// every language, in the words of the notice the action posts.
TEST_F(SurfaceSections, TheHideButtonNamesTheUnselectedTrianglesInEveryLanguage) {
  const struct {
    const char* locale;
    const char* label;
  } rows[] = {{"en", "Hide Unselected"}, {"ja", "未選択を非表示"}, {"zh", "隐藏未选"}};
  for (const auto& r : rows) {
    // Must come before `probe`, because the labels are translated while the section is built.
    application::i18n::set_current_locale(r.locale);
    probe([] { return visibility_section(0); });
    ASSERT_TRUE(tap_text(r.label)) << r.locale;
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << r.locale;
    EXPECT_TRUE(editor::editor_action_of(*posted[0])->get_if<editor::HideUnselectedTriangles>()) << r.locale;
  }
  // The locale is set through a free function and not in the fixture's state, so it is put back to
  // English, the language of the labels the other tests tap.
  application::i18n::set_current_locale("en");
}

TEST_F(SurfaceSections, OriginButtonsOfTheMirrorAndTheUvSymmetry) {
  probe([] {
    return partials::column(1.0f).with_child(symmetry_origin_section(1)).with_child(uv_symmetry_origin_section(1, std::nullopt));
  });
  // Lists labels that occur once in the column. "Center on Selection" stands in both groups and is
  // checked separately after the loop.
  struct Row {
    const char* label;
    std::uint8_t tag;
  } rows[] = {
      {"Center on Mesh", editor::kTagOf<editor::CenterSymmetryOrigin>},
      {"Center on Scene", editor::kTagOf<editor::ClearSymmetryTranslation>},
      {"Reset Rotation", editor::kTagOf<editor::ClearSymmetryRotation>},
      {"Clear Translation", editor::kTagOf<editor::ClearUvSymmetryTranslation>},
      {"Clear Rotation", editor::kTagOf<editor::ClearUvSymmetryRotation>},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(tap_text(r.label)) << r.label;
    auto posted = h.take_queued();
    ASSERT_EQ(posted.size(), 1u) << r.label;
    // The tag identifies the action's type, which lets one table cover five types without a
    // callable for each.
    EXPECT_EQ(editor::editor_action_of(*posted[0])->tag(), r.tag) << r.label;
  }
  // The first "Center on Selection" is the mirror's (the column's order).
  ASSERT_TRUE(tap_text("Center on Selection"));
  auto posted = h.take_queued();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_NE(editor::editor_action_of(*posted[0])->get_if<editor::TranslateSymmetryToSelection>(), nullptr);
}

TEST_F(SurfaceSections, AUvAxisSwitchAsksForTheOppositeStateAndIsFramedWhileOn) {
  auto& symmetry = state->model.surfaces.surfaces[1].symmetry;
  // One axis on and one off, set before the buttons are built, covers both directions: X has to
  // ask for false and Y for true.
  symmetry.uv_axis = {true, false};
  EXPECT_FALSE(uv_symmetry_axis_button(*state, 3, 0).has_value()) << "past the last surface";
  probe([this] {
    return partials::row(1.0f)
        .with_optional_child(uv_symmetry_axis_button(*state, 1, 0))
        .with_optional_child(uv_symmetry_axis_button(*state, 1, 1));
  });
  // The single paint callback is the coloured frame of an axis that is on.
  EXPECT_EQ(h.find("X")->paint_callbacks.size(), 1u);
  EXPECT_TRUE(h.find("Y")->paint_callbacks.empty());
  for (auto [id, axis, enabled] : {std::tuple{"X", 0, false}, std::tuple{"Y", 1, true}}) {
    // Two clicks before the state changes ask for the same state.
    for (int twice = 0; twice < 2; ++twice) {
      // Finds the switch by its element id, which is the axis letter.
      ASSERT_TRUE(h.tap_on(id));
      auto posted = h.take_queued();
      ASSERT_EQ(posted.size(), 1u);
      const auto* set = editor::editor_action_of(*posted[0])->get_if<editor::SetUvSymmetry>();
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->surface, 1u);
      EXPECT_EQ(set->axis, axis);
      EXPECT_EQ(set->enabled, enabled) << id;
    }
  }
}

// Needs no interface, since the callback is called directly. The value 180 is the upper bound of
// the UV Rotation field and has to arrive unchanged, not wrapped to -180.
TEST(UvRotationMessage, PostsTheFieldsValueForItsSurface) {
  const auto callback = set_uv_rotation_message(4);
  tw::PropertyBinding<float> b;
  b.value = 180.0f;
  // The result is kept in a local because `a` and `set` point to the action it holds.
  const auto message = (*callback)(b);
  const editor::EditorAction* a = editor::editor_action_of(*message);
  ASSERT_NE(a, nullptr);
  const auto* set = a->get_if<editor::SetUvSymmetryRotation>();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->surface, 4u);
  EXPECT_EQ(set->degrees, 180.0f);
}

}  // namespace
}  // namespace ui
